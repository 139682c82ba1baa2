// Draws the programs' icon, a quill on a rounded square, at each size it is shipped in, and
// writes the icon file (the 256 image as PNG, the others as 32-bit bitmaps with their masks)
// and one PNG per size for the icon theme.
//
//   make_icon OUTPUT_FOLDER
//
// writes OUTPUT_FOLDER/MAINICON.ico and OUTPUT_FOLDER/MAINICON-N.png for N = 256, 48, 32, 24, 16.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <vector>

namespace {

constexpr int sizes[] = { 256, 48, 32, 24, 16 };

// Every shape is laid out on a 256 × 256 grid and scaled, so each size is drawn from the
// outlines, not shrunk from a larger bitmap.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    QLinearGradient face(0, 16, 0, 240);
    face.setColorAt(0, QColor(0x2f, 0x5d, 0xa8));
    face.setColorAt(1, QColor(0x1a, 0x33, 0x66));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

    // The stroke the pen has written.
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 16, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath ink;
    ink.moveTo(44, 212);
    ink.cubicTo(92, 196, 132, 228, 212, 204);
    painter.drawPath(ink);

    QPainterPath vane;
    vane.moveTo(58, 190);
    vane.cubicTo(84, 128, 140, 58, 218, 34);
    vane.cubicTo(206, 104, 156, 160, 82, 184);
    vane.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xfa, 0xf6, 0xea));
    painter.drawPath(vane);

    painter.setPen(QPen(QColor(0x9b, 0xa9, 0xc4), 6, Qt::SolidLine, Qt::RoundCap));
    QPainterPath shaft;
    shaft.moveTo(66, 186);
    shaft.cubicTo(110, 136, 160, 84, 210, 42);
    painter.drawPath(shaft);

    QPainterPath nib;
    nib.moveTo(58, 190);
    nib.lineTo(82, 184);
    nib.lineTo(44, 210);
    nib.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x10, 0x18, 0x2a));
    painter.drawPath(nib);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void put16(QByteArray& out, unsigned value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void put32(QByteArray& out, unsigned value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 32-bit bitmap as an icon stores it: the header with twice the height (colour rows and mask
// rows), the colour rows bottom-up in blue, green, red, alpha, then the mask rows bottom-up,
// one bit per pixel, set where the pixel is fully transparent, each row padded to 32 bits.
QByteArray bitmapBytes(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const int maskStride = (width + 31) / 32 * 4;
    QByteArray bytes;
    put32(bytes, 40);
    put32(bytes, unsigned(width));
    put32(bytes, unsigned(height * 2));
    put16(bytes, 1);
    put16(bytes, 32);
    put32(bytes, 0);
    put32(bytes, unsigned(width * height * 4 + maskStride * height));
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 0);
    put32(bytes, 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = image.pixel(x, y);
            bytes.append(char(qBlue(pixel)));
            bytes.append(char(qGreen(pixel)));
            bytes.append(char(qRed(pixel)));
            bytes.append(char(qAlpha(pixel)));
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        bytes.append(row);
    }
    return bytes;
}

QByteArray iconFile(const std::vector<QImage>& images)
{
    std::vector<QByteArray> data;
    for (const QImage& image : images)
        data.push_back(image.width() >= 256 ? pngBytes(image) : bitmapBytes(image));

    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, unsigned(images.size()));
    unsigned offset = 6 + 16 * unsigned(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // A width or height of 256 is written as 0.
        out.append(char(images[i].width() & 0xff));
        out.append(char(images[i].height() & 0xff));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, unsigned(data[i].size()));
        put32(out, offset);
        offset += unsigned(data[i].size());
    }
    for (const QByteArray& bytes : data)
        out.append(bytes);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "make_icon: cannot write %s: %s\n", qPrintable(QDir::toNativeSeparators(path)),
            qPrintable(file.errorString()));
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_icon: cannot create the folder %s\n", argv[1]);
        return 1;
    }
    std::vector<QImage> images;
    for (int size : sizes) {
        images.push_back(drawIcon(size));
        if (!writeFile(folder + QStringLiteral("/MAINICON-%1.png").arg(size), pngBytes(images.back())))
            return 1;
    }
    return writeFile(folder + QStringLiteral("/MAINICON.ico"), iconFile(images)) ? 0 : 1;
}
