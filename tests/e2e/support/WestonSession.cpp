/*
 * Starts Weston in a window of a host X session and returns from the constructor only once its
 * desktop is drawn; two free functions then search screenshots for what is on it. The constructor
 * writes the configuration, launches the compositor and polls for its socket, its XWayland display
 * if one was asked for, and its background. findImage looks for a known picture, while surfaces
 * needs to know only the background colour.
 */
#include "WestonSession.h"

#include "Deadline.h"
#include "Programs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <stdexcept>


namespace e2e {

namespace {

constexpr auto startTimeout = 20s;

// The background colour here must stay equal to WestonSession::background: the constructor waits
// for exactly that colour, and would time out on another.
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

WestonSession::WestonSession(XSession& host, const Options& options)
    : NestedCompositor(host, QStringLiteral("Weston Compositor"))
{
    const QString configuration = runtime().filePath(QStringLiteral("weston.ini"));
    QFile file(configuration);
    if (!file.open(QIODevice::WriteOnly) || file.write(westonConfiguration) < 0)
        fail(QStringLiteral("cannot write %1").arg(configuration));
    // Closing writes out what QFile still buffers, so that Weston finds the whole configuration
    // when it starts.
    file.close();

    const QProcessEnvironment environment = compositorEnvironment();
    QStringList arguments { QStringLiteral("--backend=x11-backend.so"),
        QStringLiteral("--width=%1").arg(screenSize().width()),
        QStringLiteral("--height=%1").arg(screenSize().height()), QStringLiteral("--idle-time=0"),
        QStringLiteral("--use-pixman"), QStringLiteral("--socket=") + socket(), QStringLiteral("--config=") + configuration };
    if (options.xwayland)
        arguments.append(QStringLiteral("--xwayland"));
    ChildProcess& weston = launchCompositor(QStringLiteral("weston"), arguments, environment);

    const QRegularExpression xserver(QStringLiteral("xserver listening on display (:\\d+)"));
    QString xwaylandDisplay;
    const bool ready = waitUntil(startTimeout, [&] {
        // A compositor that has ended stops the wait at once instead of using up the timeout; the
        // check after the wait tells this case from success.
        if (!weston.running())
            return true;
        if (!QFile::exists(runtime().filePath(socket())))
            return false;
        // The display name is kept from one poll to the next, so the log is searched only until
        // the line appears. "xserver listening on display :1" gives ":1".
        if (options.xwayland && xwaylandDisplay.isEmpty()) {
            const QRegularExpressionMatch match = xserver.match(QString::fromLocal8Bit(weston.standardError()));
            if (!match.hasMatch())
                return false;
            xwaylandDisplay = match.captured(1);
        }
        // The shell has drawn the background over the output (Weston's pointer starts in
        // the middle).
        const QImage shot = screenshot();
        // The two points lie clear of the pointer in the middle: on a 1280x800 screen they are
        // (320, 200) and (960, 600).
        return shot.pixel(shot.width() / 4, shot.height() / 4) == background
            && shot.pixel(shot.width() * 3 / 4, shot.height() * 3 / 4) == background;
    }, 50ms);
    if (!ready || !weston.running())
        fail(QStringLiteral("Weston did not start on %1: %2")
                 .arg(host.display(), QString::fromLocal8Bit(weston.standardError().right(2000))));
    started(xwaylandDisplay);
}

// Tries the positions where part fits whole, row by row. Both images are brought to 32 bits a
// pixel first, so that rows can be compared as plain memory. A null or larger part is never found.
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
            // The first pixel is compared alone, which rules out a position without a call to
            // memcmp.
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

// Fills each area from the first of its pixels that the scan meets, with a stack of its own, as
// recursion over a window's many pixels could exhaust the call stack. Windows that touch or
// overlap come out as one rectangle; areas that meet only at a corner stay apart.
std::vector<QRect> surfaces(const QImage& image, QRgb background)
{
    const QImage screen = image.convertToFormat(QImage::Format_RGB32);
    const int width = screen.width();
    std::vector<char> seen(size_t(width) * size_t(screen.height()), 0);
    std::vector<QRect> found;
    std::vector<QPoint> pending;
    // Alpha is forced on both sides, so that only the colour counts: 0x007FA8D0 equals 0xFF7FA8D0
    // here.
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
                    // Marked when pushed, not when popped: a pixel with several neighbours in the
                    // area would otherwise be pushed more than once.
                    seen[size_t(next.y()) * width + next.x()] = 1;
                    pending.push_back(next);
                }
            }
            found.push_back(bounds);
        }
    }
    // The order goes by the bounding rectangle, not by the pixels in it, so an L-shaped area
    // counts with its empty corner. Rectangles of equal size come in no certain order.
    std::sort(found.begin(), found.end(),
        [](const QRect& a, const QRect& b) { return a.width() * a.height() > b.width() * b.height(); });
    return found;
}

}
