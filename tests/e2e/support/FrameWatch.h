#pragma once
// The top-level windows of an X display as the root window's structure events tell of them:
// where each one was when it was first mapped and every move after that, heard on a connection
// of the watch's own, so that no move between two looks can pass unseen. A window manager's
// frame is such a top-level window; a window without a frame is one itself.

#include "Deadline.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace e2e {

class XDisplay;

class FrameWatch {
public:
    struct TopLevel {
        QRect geometry; // now, border included
        std::optional<QRect> atMap; // when it was first mapped
        Clock::time_point mappedAt {};
        struct Move {
            QRect to;
            Clock::duration afterMap;
            // Heard in the same read from the server as the map.
            bool withMap;
        };
        std::vector<Move> movesAfterMap; // each change of its place or size after that
    };

    // Starts to watch; throws std::runtime_error when the display cannot be reached.
    explicit FrameWatch(const XDisplay& display);
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Takes the events that have come so far.
    void poll();
    // Takes events until condition holds or timeout passes; whether it held.
    bool pollUntil(Clock::duration timeout, const std::function<bool()>& condition);

    // The top-level window that holds window (window itself when it is one), as the server
    // has it now; none when window is gone.
    std::optional<unsigned long> topLevelOf(unsigned long window) const;
    // What was heard of a top-level window up to the last poll.
    std::optional<TopLevel> topLevel(unsigned long id) const;
    // The record of the top-level window that holds window, after a poll.
    std::optional<TopLevel> frameOf(unsigned long window);

    // Asks the window manager to close window, as a taskbar does (_NET_CLOSE_WINDOW), without
    // bringing it to the front first.
    void askToClose(unsigned long window) const;
    // Whether a compositing manager runs on the display (one owns _NET_WM_CM_S0).
    bool compositing() const;
    // The window that has the keyboard focus now (0 for none).
    unsigned long focus() const;

private:
    std::uint32_t atom(const char* name) const;

    xcb_connection_t* m_connection { nullptr };
    unsigned long m_root { 0 };
    std::map<unsigned long, TopLevel> m_windows;
};

}
