#pragma once
// A Wayland desktop of a test's own: Weston with its desktop shell, drawn by its X11 backend
// into a window on a virtual display (NestedCompositor), optionally with XWayland.
//  [X] Idle time 0 (an idle output stops repainting); no panel, no animations, a plain
//      background colour that no program paints.
//  [ ] Windows of native Wayland programs have no handle outside the compositor: tests find
//      them on the screen (findImage, surfaces).

#include "NestedCompositor.h"

#include <QImage>
#include <QRect>
#include <QRgb>

#include <optional>
#include <vector>

namespace e2e {

class WestonSession : public NestedCompositor {
public:
    struct Options {
        bool xwayland { false };
    };

    // Weston's background, which no program paints; light enough not to count as ink.
    static constexpr QRgb background = 0xFF7FA8D0;

    WestonSession(XSession& host, const Options& options);
};

// Where part appears in image, pixel for pixel, if anywhere (the first place, row by row).
std::optional<QPoint> findImage(const QImage& image, const QImage& part);

// The rectangles around every connected area of image not in the colour background: the
// windows on a desktop of that colour, largest first.
std::vector<QRect> surfaces(const QImage& image, QRgb background);

}
