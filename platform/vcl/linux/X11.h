#pragma once
// What the Qt backend asks of an X11 display itself, where Qt runs on one; elsewhere (Wayland,
// the offscreen platform) each call does nothing and says so.
//  [X] The frame that the window manager will put around a top-level window, known before the
//      window is mapped, so that a window centred by its outer size appears where it stays:
//      asked with _NET_REQUEST_FRAME_EXTENTS, answered in the window's _NET_FRAME_EXTENTS,
//      where the window manager says it supports the request (_NET_SUPPORTED).
//  [X] Sending what the toolkit has queued for the display, such as a window's map request.

#include <QMargins>
#include <QRect>

#include <optional>

class QWidget;

namespace vcl {

// Starts looking up, at the start of the application, whether the window manager takes the
// request; the first window's request then finds the answers there instead of waiting for them.
void LookUpFrameExtentsSupport();

// Creates the native window if need be; waits at most timeoutMs for the answer, which a
// window manager gives within milliseconds. One that says it supports the request and never
// answers costs a start this long.
std::optional<QMargins> FrameExtentsBeforeMapping(QWidget* window, int timeoutMs = 1000);

// Sends the request for a window not yet made native, as soon as its kind (its border) is
// known, so that the answer comes while the caller goes on; FrameExtentsBeforeMapping then
// waits for it, or asks again where the window has been made anew.
void AskFrameExtentsEarly(QWidget* window);

// Whether the window manager of the last look-up tells a window's frame (_NET_FRAME_EXTENTS)
// but not before the window is mapped (it does not take the request), as KWin does.
bool FramesToldOnlyOnceMapped();

// The window manager's frame around the window as the display server has it now (the
// outermost window that holds it below the root); the toolkit's own idea of it follows the
// server's notices, later. None off X11, or for a window with no frame around it.
std::optional<QRect> FrameRectNow(const QWidget* window);

void FlushDisplayConnection();

}
