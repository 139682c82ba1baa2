#include "XSession.h"

#include "Deadline.h"
#include "Programs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <csignal>
#include <stdexcept>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

constexpr auto serverStartTimeout = 15s;
constexpr auto busStartTimeout = 10s;
// KWin and mutter start a compositor (OpenGL in software) before they manage anything.
constexpr auto windowManagerStartTimeout = 30s;

// Whether a window manager manages a new window of the display: a window of our own is mapped
// until the manager gives it a WM_STATE. The manager's _NET_SUPPORTING_WM_CHECK is there
// before it handles map requests: openbox drops one that comes while it is still starting
// up, and the window it was meant for is never mapped. The map is asked again now and then,
// so that a request dropped that way is not the last one.
bool managesNewWindows(const QString& display, Clock::duration timeout)
{
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(display.toLocal8Bit().constData(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const char name[] = "WM_STATE";
    const std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> atom(xcb_intern_atom_reply(connection.get(),
        xcb_intern_atom(connection.get(), 0, std::uint16_t(std::strlen(name)), name), nullptr), std::free);
    if (!screen || !atom)
        return false;
    const xcb_window_t window = xcb_generate_id(connection.get());
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    Clock::time_point asked {};
    const bool managed = waitUntil(timeout, [&] {
        if (Clock::now() - asked >= 200ms) {
            asked = Clock::now();
            xcb_map_window(connection.get(), window);
        }
        const std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> state(xcb_get_property_reply(connection.get(),
            xcb_get_property(connection.get(), 0, window, atom->atom, atom->atom, 0, 2), nullptr), std::free);
        return state && xcb_get_property_value_length(state.get()) > 0;
    });
    xcb_destroy_window(connection.get(), window);
    xcb_flush(connection.get());
    return managed;
}

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString tail(const QByteArray& text, qsizetype length = 2000)
{
    return QString::fromLocal8Bit(text.right(length)).trimmed();
}

}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name in parentheses may hold blanks and parentheses itself.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == parent)
            children.push_back(pid);
    }
    return children;
}

std::vector<pid_t> grandchildrenOf(pid_t parent)
{
    std::vector<pid_t> grandchildren;
    for (pid_t child : childrenOf(parent))
        for (pid_t grandchild : childrenOf(child))
            grandchildren.push_back(grandchild);
    return grandchildren;
}

void becomeSubreaper()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void killStrayChildren()
{
    // Killing an orphan hands its own children to us, hence the rounds.
    for (int round = 0; round < 20; ++round) {
        std::vector<pid_t> strays;
        for (pid_t pid : childrenOf(::getpid())) {
            if (!ChildProcess::owns(pid))
                strays.push_back(pid);
        }
        if (strays.empty())
            return;
        for (pid_t pid : strays) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}

QString windowManagerProgram(WindowManager manager)
{
    switch (manager) {
    case WindowManager::None:
        break;
    case WindowManager::Openbox:
        return QStringLiteral("openbox");
    case WindowManager::Xfwm4:
        return QStringLiteral("xfwm4");
    case WindowManager::KWin:
        return QStringLiteral("kwin_x11");
    case WindowManager::Mutter:
        return QStringLiteral("mutter");
    }
    return {};
}

XSession::XSession()
    : XSession(Options {})
{
}

XSession::XSession(const Options& options)
    : m_options(options)
{
    if (!m_home.isValid())
        fail(QStringLiteral("cannot create a home folder for the X session"));
    QDir(m_home.path()).mkpath(QStringLiteral("config"));
    QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        startServer();
        if (m_options.sessionBus)
            startSessionBus();
        if (m_options.windowManager != WindowManager::None)
            startWindowManager();
    } catch (...) {
        stopAll();
        throw;
    }
}

XSession::~XSession()
{
    stopAll();
}

void XSession::startServer()
{
    const QString screen = QStringLiteral("%1x%2x%3")
                               .arg(m_options.screen.width())
                               .arg(m_options.screen.height())
                               .arg(m_options.depth);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    m_server = std::make_unique<ChildProcess>(QStringLiteral("Xvfb"),
        QStringList { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), screen, QStringLiteral("-dpi"), QString::number(m_options.dpi),
            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset") },
        environment);

    // Xvfb writes the display number it took, then a line end, once it accepts clients.
    const bool ready = waitUntil(serverStartTimeout, [&] {
        const QByteArray written = m_server->standardOutput();
        if (written.endsWith('\n')) {
            m_display = u':' + QString::fromLatin1(written.trimmed());
            return true;
        }
        return !m_server->running();
    });
    if (!ready || m_display.isEmpty())
        fail(QStringLiteral("Xvfb did not start: %1").arg(tail(m_server->standardError())));
}

void XSession::startSessionBus()
{
    const QString address = QStringLiteral("unix:path=") + m_home.filePath(QStringLiteral("runtime/bus"));
    m_bus = std::make_unique<ChildProcess>(QStringLiteral("dbus-daemon"),
        QStringList { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=") + address, QStringLiteral("--print-address=1") },
        environment());
    // The daemon prints its address once it listens there.
    const bool ready = waitUntil(busStartTimeout, [&] {
        return m_bus->standardOutput().endsWith('\n') || !m_bus->running();
    });
    if (!ready || !m_bus->running())
        fail(QStringLiteral("the session bus did not start: %1").arg(tail(m_bus->standardError())));
    m_busAddress = QString::fromLatin1(m_bus->standardOutput().trimmed());
}

void XSession::startWindowManager()
{
    const QString program = windowManagerProgram(m_options.windowManager);
    QStringList arguments;
    if (m_options.windowManager == WindowManager::Openbox)
        arguments = QStringList { QStringLiteral("--sm-disable") };
    else if (m_options.windowManager == WindowManager::Mutter)
        arguments = QStringList { QStringLiteral("--x11") };
    arguments += m_options.windowManagerArguments;
    m_windowManager = std::make_unique<ChildProcess>(program, arguments, environment());
    const bool managing = waitUntil(windowManagerStartTimeout, [&] {
        if (!m_windowManager->running())
            return true;
        const ToolResult check
            = tryTool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
        return check.status.succeeded() && check.output.contains("window id");
    });
    // The first key that the test's input device sends on a new server switches the keyboard
    // to that device, and openbox, taking its bindings anew, lets that key (an Alt+F4, say)
    // through to the focused window. A Shift pressed before any window is there takes that
    // turn; the window manager has taken its bindings again once it manages a window mapped
    // after it.
    if (managing && m_windowManager->running())
        tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("shift") });
    if (!managing || !m_windowManager->running() || !managesNewWindows(m_display, windowManagerStartTimeout))
        fail(QStringLiteral("%1 did not start on %2: %3")
                 .arg(program, m_display, tail(m_windowManager->standardError())));
}

void XSession::stopAll()
{
    for (auto& program : m_programs)
        program->stop();
    m_programs.clear();
    if (m_windowManager)
        m_windowManager->stop();
    m_windowManager.reset();
    if (m_bus)
        m_bus->stop();
    m_bus.reset();
    if (m_server)
        m_server->stop();
    m_server.reset();
    killStrayChildren();
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE", "QT_SCALE_FACTOR",
             "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING",
             "QT_FONT_DPI", "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "SESSION_MANAGER" })
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!m_busAddress.isEmpty()) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    }
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    // Without any locale the X tools print window titles as octal escapes; the plain C locale
    // counts as UTF-8 for the programs, so UTF-8 changes nothing for them.
    if (!environment.contains(QStringLiteral("LC_ALL")) && !environment.contains(QStringLiteral("LC_CTYPE"))
        && !environment.contains(QStringLiteral("LANG")))
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

ChildProcess& XSession::launch(const QString& program, const QStringList& arguments)
{
    return launch(program, arguments, environment());
}

ChildProcess& XSession::launch(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment)
{
    return launch(program, arguments, environment, QString());
}

ChildProcess& XSession::launch(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, const QString& workingDirectory)
{
    m_programs.push_back(std::make_unique<ChildProcess>(program, arguments, environment, workingDirectory));
    return *m_programs.back();
}

ChildProcess& XSession::launchUnderTest(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, const QString& workingDirectory)
{
    const auto [command, words] = underLauncher(program, arguments);
    return launch(command, words, environment, workingDirectory);
}

std::vector<const ChildProcess*> XSession::programs() const
{
    std::vector<const ChildProcess*> programs;
    for (const auto& program : m_programs)
        programs.push_back(program.get());
    return programs;
}

QByteArray XDisplay::tool(const QString& program, const QStringList& arguments) const
{
    return runTool(program, arguments, environment());
}

ToolResult XDisplay::tryTool(const QString& program, const QStringList& arguments) const
{
    return e2e::tryTool(program, arguments, environment());
}

xcb_connection_t* connectTo(const XDisplay& display)
{
    // libxcb takes the authority file from the process's environment only.
    const QByteArray authority = display.environment().value(QStringLiteral("XAUTHORITY")).toLocal8Bit();
    const char* before = std::getenv("XAUTHORITY");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    if (!authority.isEmpty())
        ::setenv("XAUTHORITY", authority.constData(), 1);
    xcb_connection_t* connection = xcb_connect(display.display().toLocal8Bit().constData(), nullptr);
    if (saved)
        ::setenv("XAUTHORITY", saved->c_str(), 1);
    else
        ::unsetenv("XAUTHORITY");
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        fail(QStringLiteral("cannot connect to %1").arg(display.display()));
    }
    return connection;
}

QImage grabScreen(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(xcb_get_image_reply(connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
            screen->height_in_pixels, ~0u), nullptr), std::free);
    if (!reply || reply->depth != 24
        || xcb_get_image_data_length(reply.get()) < int(screen->width_in_pixels) * screen->height_in_pixels * 4)
        return {};
    QImage image = QImage(xcb_get_image_data(reply.get()), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32).copy();
    // The byte beside the colours is padding, whatever drawing left there; in the image it is
    // opaque, as a screenshot tool writes it.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return image;
}

QImage XDisplay::screenshot() const
{
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(connectTo(*this), xcb_disconnect);
    const QImage image = grabScreen(connection.get());
    if (image.isNull())
        fail(QStringLiteral("the server of %1 gave no image of its screen").arg(display()));
    return image;
}

bool XDisplay::waitForScreen(const std::function<bool(const QImage&)>& condition, QImage& shot,
    Clock::duration timeout) const
{
    // Two shots count as settled when they are as far apart as two screenshots of a tool that
    // writes a file were, some tenth of a second: a button's pressed look, say, has gone by then.
    QImage previous;
    return waitUntil(timeout, [&] {
        shot = screenshot();
        const bool settled = shot == previous && condition(shot);
        previous = shot;
        return settled;
    }, 120ms);
}

QPoint XDisplay::pointer() const
{
    const QByteArray shell = tool(QStringLiteral("xdotool"), { QStringLiteral("getmouselocation"), QStringLiteral("--shell") });
    const QRegularExpressionMatch x = QRegularExpression(QStringLiteral("^X=(-?\\d+)$"), QRegularExpression::MultilineOption)
                                          .match(QString::fromLatin1(shell));
    const QRegularExpressionMatch y = QRegularExpression(QStringLiteral("^Y=(-?\\d+)$"), QRegularExpression::MultilineOption)
                                          .match(QString::fromLatin1(shell));
    if (!x.hasMatch() || !y.hasMatch())
        fail(QStringLiteral("xdotool gave no pointer position: %1").arg(QString::fromLatin1(shell)));
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

void XDisplay::movePointer(QPoint screenPosition) const
{
    // xdotool's --sync waits for a motion, and so forever when the pointer is already there.
    if (pointer() == screenPosition)
        return;
    tool(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screenPosition.x()),
            QString::number(screenPosition.y()) });
}

void XDisplay::key(const QString& keys) const
{
    tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

void XDisplay::click(QPoint screenPosition) const
{
    movePointer(screenPosition);
    tool(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") });
}

}
