/*
 * Runs a Wayland compositor as a program of a host X session and gives tests a desktop inside its
 * window. The base class prepares a runtime folder, a socket name and environments; a derived
 * constructor starts the compositor with launchCompositor(), waits until it is usable, and then
 * calls started(). Input and screenshots go through the host's display, where the compositor's
 * window receives them. Programs instead get an environment that points at the compositor's socket
 * and, where there is one, its XWayland display.
 */
#include "NestedCompositor.h"

#include "Deadline.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <stdexcept>

#include <unistd.h>

namespace e2e {

namespace {

constexpr auto mutterStartTimeout = 30s;

}

// Presents the compositor's X display as an XDisplay while input and screenshots still go through
// the compositor. It holds only a reference to the compositor, which owns it through m_xwayland.
class NestedCompositor::XWaylandDisplay : public XDisplay {
public:
    XWaylandDisplay(const NestedCompositor& compositor, const QString& display, const QString& xauthority)
        : m_compositor(compositor)
        , m_display(display)
        , m_xauthority(xauthority)
    {
    }

    const QString& display() const override { return m_display; }
    // An X program here: on XWayland whatever it would choose itself.
    QProcessEnvironment environment() const override
    {
        QProcessEnvironment environment = m_compositor.environment();
        // The compositor's environment leaves this variable out so that programs choose for
        // themselves; here it is set again to force X.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }
    QImage screenshot() const override { return m_compositor.screenshot(); }
    void click(QPoint screenPosition) const override { m_compositor.click(screenPosition); }
    void key(const QString& keys) const override { m_compositor.key(keys); }

    const QString& xauthority() const { return m_xauthority; }

private:
    const NestedCompositor& m_compositor;
    QString m_display;
    QString m_xauthority;
};

void NestedCompositor::fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

XSession::Options NestedCompositor::hostOptions()
{
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.windowManager = WindowManager::None;
    return options;
}

NestedCompositor::NestedCompositor(XSession& host, const QString& windowTitle)
    : m_host(host)
    , m_windowTitle(windowTitle)
{
    // Counts the sessions of this process; with the process id it keeps socket names distinct. The
    // second session in process 4711 gets e2e-wayland-4711-2.
    static std::atomic<int> sessions { 0 };
    if (!m_runtime.isValid())
        fail(QStringLiteral("cannot create a runtime folder for the compositor"));
    // XDG_RUNTIME_DIR is required to be accessible to its owner alone.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_socket = QStringLiteral("e2e-wayland-%1-%2").arg(::getpid()).arg(++sessions);
}

NestedCompositor::~NestedCompositor()
{
    // The host session stops the compositor with the programs, in the order of their start.
}

const XDisplay* NestedCompositor::xwayland() const { return m_xwayland.get(); }

QProcessEnvironment NestedCompositor::compositorEnvironment() const
{
    // The host's DISPLAY stays in place here, because the compositor draws its own window on that
    // display.
    QProcessEnvironment environment = m_host.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    return environment;
}

ChildProcess& NestedCompositor::launchCompositor(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment)
{
    // A non-owning pointer to the process the host launched. compositor() dereferences it, so a
    // derived constructor must come through here first.
    m_compositor = &m_host.launch(program, arguments, environment);
    return *m_compositor;
}

void NestedCompositor::started(const QString& xwaylandDisplay, const QString& xauthority)
{
    // From here on environment() also offers the X display; without one, xwayland() stays null.
    if (!xwaylandDisplay.isEmpty())
        m_xwayland = std::make_unique<XWaylandDisplay>(*this, xwaylandDisplay, xauthority);
    pointerAside();
}

QProcessEnvironment NestedCompositor::environment() const
{
    QProcessEnvironment environment = m_host.environment();
    // Without this a program could open its window on the host's display, beside the compositor
    // instead of inside it. DISPLAY comes back below only with XWayland's own name.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (m_xwayland) {
        environment.insert(QStringLiteral("DISPLAY"), m_xwayland->display());
        if (!m_xwayland->xauthority().isEmpty())
            environment.insert(QStringLiteral("XAUTHORITY"), m_xwayland->xauthority());
    }
    return environment;
}

ChildProcess& NestedCompositor::launch(const QString& program, const QStringList& arguments)
{
    return m_host.launch(program, arguments, environment());
}

ChildProcess& NestedCompositor::launchUnderTest(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, const QString& workingDirectory)
{
    // The environment is passed on as given; unlike launch(), nothing from environment() is added,
    // so the caller has to start from it.
    return m_host.launchUnderTest(program, arguments, environment, workingDirectory);
}

void NestedCompositor::click(QPoint screenPosition) const
{
    // Going by way of the corner produces a motion even when the pointer already rests on the
    // target.
    m_host.movePointer(QPoint(0, 0));
    m_host.movePointer(screenPosition);
    m_host.tool(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") });
}

void NestedCompositor::pointerAside() const
{
    m_host.movePointer(QPoint(0, 0));
    // The last pixel of the screen: (1023, 767) on a host of 1024 by 768.
    m_host.movePointer(QPoint(m_host.screenSize().width() - 1, m_host.screenSize().height() - 1));
}

unsigned long NestedCompositor::compositorWindow() const
{
    // Lists the root's direct children, each with its id followed by its quoted title. The pattern
    // takes the first title that starts with m_windowTitle, so a line with 0x200003 "mutter" gives
    // 2097155.
    const QByteArray tree = m_host.tool(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") });
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("(0x[0-9a-fA-F]+) \"%1").arg(QRegularExpression::escape(m_windowTitle)))
              .match(QString::fromUtf8(tree));
    if (!match.hasMatch())
        fail(QStringLiteral("no window of the compositor on %1").arg(m_host.display()));
    return match.captured(1).toULong(nullptr, 16);
}

void NestedCompositor::key(const QString& keys) const
{
    // The x11 backend hears keys only while its window has the X focus.
    m_host.tool(QStringLiteral("xdotool"),
        { QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(compositorWindow()) });
    // --clearmodifiers lifts modifiers that are still held down, so they do not mix into the keys
    // sent.
    m_host.tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

MutterSession::MutterSession(XSession& host)
    : NestedCompositor(host, QStringLiteral("mutter"))
{
    QProcessEnvironment environment = compositorEnvironment();
    // The x11 backend's window, and so the output, as large as the host's screen.
    environment.insert(QStringLiteral("MUTTER_DEBUG_DUMMY_MODE_SPECS"),
        QStringLiteral("%1x%2").arg(screenSize().width()).arg(screenSize().height()));
    ChildProcess& mutter = launchCompositor(QStringLiteral("mutter"),
        { QStringLiteral("--wayland"), QStringLiteral("--nested"), QStringLiteral("--wayland-display=") + socket() },
        environment);

    // mutter names the X display it offers, starts XWayland with an authority file in the
    // runtime folder, and then manages the windows there as their X window manager.
    const QRegularExpression announced(QStringLiteral("Using public X11 display (:\\d+)"));
    QString display;
    QString xauthority;
    // Each try picks up where the last one stopped: the display name is kept once found, then the
    // authority file is looked for, then the window manager is asked for. Returning true for a
    // compositor that has ended cuts the wait short; the check after the wait turns that into a
    // failure.
    const bool ready = waitUntil(mutterStartTimeout, [&] {
        if (!mutter.running())
            return true;
        if (display.isEmpty()) {
            const QRegularExpressionMatch match = announced.match(QString::fromLocal8Bit(mutter.standardError()));
            if (!match.hasMatch())
                return false;
            display = match.captured(1);
        }
        // The file name starts with a dot, so it is listed only with QDir::Hidden.
        const QStringList authorities = QDir(runtime().path())
                                            .entryList({ QStringLiteral(".mutter-Xwaylandauth.*") }, QDir::Files | QDir::Hidden);
        if (authorities.isEmpty())
            return false;
        xauthority = runtime().filePath(authorities.front());
        // started() has not run yet, so environment() does not know this display; the probe gets
        // its name and authority file by hand.
        QProcessEnvironment x = environment;
        x.insert(QStringLiteral("DISPLAY"), display);
        x.insert(QStringLiteral("XAUTHORITY"), xauthority);
        const ToolResult check = tryTool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") }, x);
        // xprop also exits with success when the property is missing, so the output has to show a
        // window id. That property on the root tells that a window manager is running there.
        return check.status.succeeded() && check.output.contains("window id");
    }, 50ms);
    // Readiness alone is not enough, since the wait also ends with true when mutter has exited.
    // The last 2000 bytes of its error output go into the message.
    if (!ready || !mutter.running())
        fail(QStringLiteral("mutter did not start on %1: %2")
                 .arg(host.display(), QString::fromLocal8Bit(mutter.standardError().right(2000))));
    started(display, xauthority);
}

}
