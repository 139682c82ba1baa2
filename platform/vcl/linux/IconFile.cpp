/*
 * Builds a window icon from the small 32-bit bitmaps in an icon file's bytes. The directory is
 * walked entry by entry, and an entry that does not qualify is skipped without giving up the
 * others.
 */
#include "linux/IconFile.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>

#include <cstdint>

namespace vcl {

namespace {

// Assembles a little-endian number from its highest byte down: the bytes 40 and 1 give 1 * 256 +
// 40 = 296. The caller must have checked that the range lies within the bytes.
std::uint32_t little(const QByteArray& bytes, qsizetype at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

}

QIcon SmallImagesOf(const QByteArray& file)
{
    QIcon icon;
    if (file.size() < 6 || little(file, 0, 2) != 0 || little(file, 2, 2) != 1)
        return icon;
    const qsizetype count = qsizetype(little(file, 4, 2));
    for (qsizetype entry = 0; entry < count && 6 + 16 * (entry + 1) <= file.size(); ++entry) {
        const qsizetype at = 6 + 16 * entry;
        // A size byte holds at most 255, so 0 stands for 256, which the limit of 48 then rejects.
        const int width = std::uint8_t(file[at]) ? std::uint8_t(file[at]) : 256;
        const int height = std::uint8_t(file[at + 1]) ? std::uint8_t(file[at + 1]) : 256;
        const qsizetype offset = qsizetype(little(file, at + 12, 4));
        const qsizetype rowBytes = qsizetype(width) * 4;
        // Must precede the header reads below, which rely on it to stay inside the file. A
        // 16-pixel image needs 40 + 64 * 16 = 1064 bytes from its offset.
        if (width > 48 || width != height || offset < 0 || offset + 40 + rowBytes * height > file.size())
            continue;
        if (little(file, offset, 4) != 40 || little(file, offset + 4, 4) != std::uint32_t(width)
            || little(file, offset + 8, 4) != std::uint32_t(height * 2) || little(file, offset + 14, 2) != 32
            || little(file, offset + 16, 4) != 0)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            const char* row = file.constData() + offset + 40 + rowBytes * (height - 1 - y);
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const auto* pixel = reinterpret_cast<const std::uint8_t*>(row + 4 * x);
                line[x] = qRgba(pixel[2], pixel[1], pixel[0], pixel[3]);
            }
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}
