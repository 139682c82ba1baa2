#pragma once
// Ink in a rendering: the pixels clearly darker than the background they were drawn on.

#include <QColor>
#include <QImage>
#include <QRect>

inline QRect InkBounds(const QImage& image, int threshold = 128)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 128 && qGray(pixel.rgb()) < threshold)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

inline QImage BlankImage(int width, int height, QColor background = Qt::white)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    return image;
}
