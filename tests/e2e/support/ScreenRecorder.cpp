#include "ScreenRecorder.h"

#include "XSession.h"

#include <QPainter>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace e2e {

namespace {

// Whether two pixels differ by more than a compositor's dithering of its background does.
bool differs(quint32 a, quint32 b)
{
    constexpr int tolerance = 8;
    for (int shift : { 0, 8, 16 })
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return true;
    return false;
}

// The rectangle around the pixels of frame that differ from first (both 32 bits a pixel).
QRect difference(const QImage& first, const QImage& frame)
{
    QRect changed;
    const qsizetype rowBytes = qsizetype(first.width()) * 4;
    for (int y = 0; y < first.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(first.constScanLine(y));
        const auto* b = reinterpret_cast<const quint32*>(frame.constScanLine(y));
        if (std::memcmp(a, b, size_t(rowBytes)) == 0)
            continue;
        int left = 0;
        while (left < first.width() && !differs(a[left], b[left]))
            ++left;
        if (left == first.width())
            continue;
        int right = first.width() - 1;
        while (!differs(a[right], b[right]))
            --right;
        changed |= QRect(left, y, right - left + 1, 1);
    }
    return changed;
}

}

ScreenRecorder::ScreenRecorder(const XDisplay& session, std::vector<QRect> ignored)
    : m_ignored(std::move(ignored))
{
    xcb_connection_t* connection = connectTo(session);
    m_thread = std::thread([this, connection] { record(connection); });
    waitUntil(10s, [&] { return m_ready.load(); }, 1ms);
}

ScreenRecorder::~ScreenRecorder()
{
    stop();
}

std::vector<ScreenRecorder::Frame> ScreenRecorder::stop()
{
    if (!m_stopped) {
        m_stopped = true;
        m_stop = true;
        m_thread.join();
    }
    return m_frames;
}

void ScreenRecorder::record(xcb_connection_t* connection)
{
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> owned(connection, xcb_disconnect);
    QImage first;
    QImage previous;
    QRect last;
    while (!m_stop) {
        // The frame shows the screen as it was after this moment.
        const Clock::duration at = Clock::now() - m_started;
        const QImage taken = grabScreen(connection);
        if (taken.isNull()) {
            m_error = QStringLiteral("the server gave no image of its screen");
            m_ready = true;
            return;
        }
        // Compared without the ignored rectangles; kept as taken.
        QImage frame = taken;
        if (!m_ignored.empty()) {
            QPainter painter(&frame);
            for (const QRect& ignored : m_ignored)
                painter.fillRect(ignored, Qt::black);
        }
        ++m_taken;
        // The screen as it is before anything happens: the first frame that equals the one
        // before it (a nested compositor may be finishing a repaint of its own).
        if (first.isNull()) {
            if (!previous.isNull() && frame == previous) {
                first = previous;
                m_ready = true;
            } else {
                previous = frame;
            }
            continue;
        }
        const QRect changed = difference(first, frame);
        if (changed == last)
            continue;
        last = changed;
        m_frames.push_back({ at, changed, m_frames.size() < keptImages ? taken : QImage() });
    }
}

}
