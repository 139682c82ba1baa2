#pragma once
// The Qt backend's watch on X11 events for the application object; elsewhere (Wayland, the
// offscreen platform) it sees no X event and does nothing.
//  [X] The main form's X window destroyed by another client.

#include <QAbstractNativeEventFilter>

namespace vcl {

// Another client may destroy the main form's X window (xdotool windowclose, xkill -id ...).
// The program then ends, as it does when the window is closed, instead of running on with no
// window at all.
class WindowDestroyedFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

}
