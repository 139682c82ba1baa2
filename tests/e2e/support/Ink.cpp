/*
 * Gathers the pixels darker than a threshold into one bounding rectangle and a count.
 */
#include "Ink.h"

#include <algorithm>

namespace e2e {

Ink findInk(const QImage& image, const QRect& area, const std::vector<QRect>& excluded, int threshold)
{
    Ink ink;
    // Clipping keeps pixel() inside the image; an area wholly outside it yields no ink.
    const QRect scanned = area.intersected(image.rect());
    for (int y = scanned.top(); y <= scanned.bottom(); ++y) {
        for (int x = scanned.left(); x <= scanned.right(); ++x) {
            if (qGray(image.pixel(x, y)) >= threshold)
                continue;
            const QPoint point(x, y);
            if (std::any_of(excluded.begin(), excluded.end(), [&](const QRect& r) { return r.contains(point); }))
                continue;
            ink.bounds |= QRect(point, QSize(1, 1));
            ++ink.pixels;
        }
    }
    return ink;
}

}
