#include "WestonSession.h"

#include "Deadline.h"
#include "Programs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace e2e {

namespace {

constexpr auto startTimeout = 20s;

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

const char* westonConfiguration = R"([core]
idle-time=0

[shell]
background-color=0xff7fa8d0
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none

[keyboard]
keymap_layout=us
)";

}

class WestonSession::XWaylandDisplay : public XDisplay {
public:
    XWaylandDisplay(const WestonSession& weston, const QString& display)
        : m_weston(weston)
        , m_display(display)
    {
    }

    const QString& display() const override { return m_display; }
    // An X program here: on XWayland whatever it would choose itself.
    QProcessEnvironment environment() const override
    {
        QProcessEnvironment environment = m_weston.environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }
    QImage screenshot() const override { return m_weston.screenshot(); }
    void click(QPoint screenPosition) const override { m_weston.click(screenPosition); }

private:
    const WestonSession& m_weston;
    QString m_display;
};

const XDisplay* WestonSession::xwayland() const { return m_xwayland.get(); }

XSession::Options WestonSession::hostOptions()
{
    XSession::Options options;
    options.screen = QSize(1024, 768);
    options.windowManager = false;
    return options;
}

WestonSession::WestonSession(XSession& host, const Options& options)
    : m_host(host)
    , m_options(options)
{
    static std::atomic<int> sessions { 0 };
    if (!m_runtime.isValid())
        fail(QStringLiteral("cannot create a runtime folder for Weston"));
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_socket = QStringLiteral("e2e-wayland-%1-%2").arg(::getpid()).arg(++sessions);
    start();
}

WestonSession::~WestonSession()
{
    // The host session stops Weston with the programs, in the order of their start.
}

void WestonSession::start()
{
    const QString configuration = m_runtime.filePath(QStringLiteral("weston.ini"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(westonConfiguration) < 0)
        fail(QStringLiteral("cannot write %1").arg(configuration));
    file.close();

    QProcessEnvironment environment = m_host.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    QStringList arguments { QStringLiteral("--backend=x11-backend.so"),
        QStringLiteral("--width=%1").arg(m_host.screenSize().width()),
        QStringLiteral("--height=%1").arg(m_host.screenSize().height()), QStringLiteral("--idle-time=0"),
        QStringLiteral("--use-pixman"), QStringLiteral("--socket=") + m_socket, QStringLiteral("--config=") + configuration };
    if (m_options.xwayland)
        arguments.append(QStringLiteral("--xwayland"));
    m_weston = &m_host.launch(QStringLiteral("weston"), arguments, environment);

    const QRegularExpression xserver(QStringLiteral("xserver listening on display (:\\d+)"));
    QString xwaylandDisplay;
    const bool ready = waitUntil(startTimeout, [&] {
        if (!m_weston->running())
            return true;
        if (!QFile::exists(m_runtime.filePath(m_socket)))
            return false;
        if (m_options.xwayland && xwaylandDisplay.isEmpty()) {
            const QRegularExpressionMatch match = xserver.match(QString::fromLocal8Bit(m_weston->standardError()));
            if (!match.hasMatch())
                return false;
            xwaylandDisplay = match.captured(1);
        }
        // The shell has drawn the background over the output (Weston's pointer starts in
        // the middle).
        const QImage shot = m_host.screenshot();
        return shot.pixel(shot.width() / 4, shot.height() / 4) == background
            && shot.pixel(shot.width() * 3 / 4, shot.height() * 3 / 4) == background;
    }, 50ms);
    if (!ready || !m_weston->running())
        fail(QStringLiteral("Weston did not start on %1: %2")
                 .arg(m_host.display(), QString::fromLocal8Bit(m_weston->standardError().right(2000))));
    if (m_options.xwayland)
        m_xwayland = std::make_unique<XWaylandDisplay>(*this, xwaylandDisplay);
    pointerAside();
}

QProcessEnvironment WestonSession::environment() const
{
    QProcessEnvironment environment = m_host.environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    if (m_xwayland)
        environment.insert(QStringLiteral("DISPLAY"), m_xwayland->display());
    return environment;
}

ChildProcess& WestonSession::launch(const QString& program, const QStringList& arguments)
{
    return m_host.launch(program, arguments, environment());
}

ChildProcess& WestonSession::launchUnderTest(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment, const QString& workingDirectory)
{
    return m_host.launchUnderTest(program, arguments, environment, workingDirectory);
}

void WestonSession::click(QPoint screenPosition) const
{
    m_host.movePointer(QPoint(0, 0));
    m_host.movePointer(screenPosition);
    m_host.tool(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") });
}

void WestonSession::pointerAside() const
{
    m_host.movePointer(QPoint(0, 0));
    m_host.movePointer(QPoint(m_host.screenSize().width() - 1, m_host.screenSize().height() - 1));
}

unsigned long WestonSession::westonWindow() const
{
    const QByteArray tree = m_host.tool(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-children") });
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("(0x[0-9a-fA-F]+) \"Weston Compositor")).match(QString::fromUtf8(tree));
    if (!match.hasMatch())
        fail(QStringLiteral("no window of Weston on %1").arg(m_host.display()));
    return match.captured(1).toULong(nullptr, 16);
}

void WestonSession::key(const QString& keys) const
{
    // The x11 backend hears keys only while its window has the X focus.
    m_host.tool(QStringLiteral("xdotool"),
        { QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(westonWindow()) });
    m_host.tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
}

std::optional<QPoint> findImage(const QImage& image, const QImage& part)
{
    const QImage haystack = image.convertToFormat(QImage::Format_RGB32);
    const QImage needle = part.convertToFormat(QImage::Format_RGB32);
    if (needle.isNull() || needle.width() > haystack.width() || needle.height() > haystack.height())
        return std::nullopt;
    const auto row = [](const QImage& picture, int y) { return reinterpret_cast<const QRgb*>(picture.constScanLine(y)); };
    const qsizetype rowBytes = qsizetype(needle.width()) * qsizetype(sizeof(QRgb));
    for (int y = 0; y + needle.height() <= haystack.height(); ++y) {
        const QRgb* line = row(haystack, y);
        for (int x = 0; x + needle.width() <= haystack.width(); ++x) {
            if (line[x] != row(needle, 0)[0] || std::memcmp(line + x, row(needle, 0), size_t(rowBytes)) != 0)
                continue;
            bool whole = true;
            for (int dy = 1; dy < needle.height() && whole; ++dy)
                whole = std::memcmp(row(haystack, y + dy) + x, row(needle, dy), size_t(rowBytes)) == 0;
            if (whole)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

std::vector<QRect> surfaces(const QImage& image, QRgb background)
{
    const QImage screen = image.convertToFormat(QImage::Format_RGB32);
    const int width = screen.width();
    std::vector<char> seen(size_t(width) * size_t(screen.height()), 0);
    std::vector<QRect> found;
    std::vector<QPoint> pending;
    const auto differs = [&](int x, int y) { return (screen.pixel(x, y) | 0xFF000000) != (background | 0xFF000000); };
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            if (seen[size_t(y) * width + x] || !differs(x, y))
                continue;
            QRect bounds;
            pending.assign(1, QPoint(x, y));
            seen[size_t(y) * width + x] = 1;
            while (!pending.empty()) {
                const QPoint point = pending.back();
                pending.pop_back();
                bounds |= QRect(point, QSize(1, 1));
                for (const QPoint step : { QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1) }) {
                    const QPoint next = point + step;
                    if (!screen.rect().contains(next) || seen[size_t(next.y()) * width + next.x()] || !differs(next.x(), next.y()))
                        continue;
                    seen[size_t(next.y()) * width + next.x()] = 1;
                    pending.push_back(next);
                }
            }
            found.push_back(bounds);
        }
    }
    std::sort(found.begin(), found.end(),
        [](const QRect& a, const QRect& b) { return a.width() * a.height() > b.width() * b.height(); });
    return found;
}

}
