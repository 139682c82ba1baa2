#pragma once
// The frame that the window manager will put around a top-level window, known before the
// window is mapped, so that a window centred by its outer size appears where it stays.
//  [X] X11: the window manager is asked with _NET_REQUEST_FRAME_EXTENTS and answers in the
//      window's _NET_FRAME_EXTENTS, where it says it supports the request (_NET_SUPPORTED).
//  [ ] Wayland and the offscreen platform: no answer; the toolkit's frame, once shown, counts.

#include <QMargins>

#include <optional>

class QWidget;

namespace vcl {

// Creates the native window if need be; waits at most timeoutMs for the answer.
std::optional<QMargins> FrameExtentsBeforeMapping(QWidget* window, int timeoutMs = 100);

}
