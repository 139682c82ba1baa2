#pragma once
// Where something is drawn: dark pixels ("ink") on the light face of a window.

#include <QImage>
#include <QRect>

#include <vector>

namespace e2e {

// A pixel whose grey value is below this counts as ink: black or dark grey text and lines,
// including the darker half of their anti-aliased edges.
inline constexpr int inkThreshold = 128;

struct Ink {
    QRect bounds; // null when there is none
    int pixels { 0 };

    bool empty() const { return pixels == 0; }
};

// The ink in area of image, leaving out the excluded rectangles.
Ink findInk(const QImage& image, const QRect& area, const std::vector<QRect>& excluded = {},
    int threshold = inkThreshold);

}
