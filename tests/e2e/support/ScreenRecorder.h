#pragma once
// The screen of an X display recorded from a thread as fast as the server hands out images of
// it, compared with the screen as it was when the recording started (once it stood still): where anything new was
// seen, frame by frame, and the first frame that showed anything new. What a compositor shows
// for a few milliseconds only (a window at a place it leaves at once) is seen there, where two
// screenshots of the tools would miss it.

#include "Deadline.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace e2e {

class XDisplay;

class ScreenRecorder {
public:
    struct Frame {
        Clock::duration at; // since the recording started, before the frame was taken
        QRect changed; // around everything that differs from the first frame
        QImage image; // the frame itself, for the first frames that differed only
    };
    // How many frames keep their image.
    static constexpr int keptImages = 16;

    // Starts recording the screen of display, and returns once the frame compared with is
    // taken. What is in the ignored rectangles does not count (where a compositor draws the
    // pointer).
    explicit ScreenRecorder(const XDisplay& display, std::vector<QRect> ignored = {});
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Ends the recording (once) and returns the frames that differed from the one before.
    std::vector<Frame> stop();
    int framesTaken() const { return m_taken; }
    Clock::time_point started() const { return m_started; }
    // Why the recording could not be made, if it could not.
    const QString& error() const { return m_error; }

private:
    void record(xcb_connection_t* connection);

    std::vector<QRect> m_ignored;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_ready { false };
    std::thread m_thread;
    std::vector<Frame> m_frames;
    int m_taken { 0 };
    Clock::time_point m_started { Clock::now() };
    QString m_error;
    bool m_stopped { false };
};

}
