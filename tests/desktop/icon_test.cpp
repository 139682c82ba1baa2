/*
 * Checks the program icon twice over: byte by byte from the resource, and through Qt's own reader.
 * The fixture parses the file's directory into entries before each of its tests, and the tests
 * then compare those entries with the table of expected sizes, with a hand-made decoding of the
 * bitmaps and with what Qt reads. A last test asks a real form for its window icon and compares
 * the 32-pixel picture with the one in the file. Entries, expected sizes and Qt's image numbers
 * are matched by index, so their order matters.
 */
#include "vcl/TForm.h"

#include "linux/ControlWindow.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

// In the order of the images in the file, not merely a set: index 2 must be the 32-pixel image.
constexpr int expectedSizes[] = { 256, 48, 32, 24, 16 };
const QString iconPath = QStringLiteral(":/icons/MAINICON.ico");

unsigned read16(const QByteArray& bytes, qsizetype at)
{
    // The casts come first because char may be signed: a byte 0x80 would otherwise widen to
    // 0xFFFFFF80 and spoil the upper bits. The low byte comes first, so 20 00 in hexadecimal gives
    // 32. The caller makes sure that both bytes exist.
    return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8;
}

unsigned read32(const QByteArray& bytes, qsizetype at) { return read16(bytes, at) | read16(bytes, at + 2) << 16; }

// One directory record together with the image bytes it points to, still undecoded: either a whole
// PNG or a bitmap with its mask.
struct Entry {
    int width { 0 };
    int height { 0 };
    unsigned planes { 0 };
    unsigned bitCount { 0 };
    QByteArray data;
};

// The icon file read the way its format is documented, independently of any image library.
class IconFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the entries
    // having been read in full.
    void SetUp() override
    {
        QFile file(iconPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the programs' icon is not a resource";
        m_bytes = file.readAll();
        ASSERT_GE(m_bytes.size(), 6);
        ASSERT_EQ(read16(m_bytes, 0), 0u);
        ASSERT_EQ(read16(m_bytes, 2), 1u) << "not an icon (type 1)";
        const unsigned count = read16(m_bytes, 4);
        // The directory must fit before its records are read: 6 bytes of header and 16 for each
        // image, 86 bytes for five.
        ASSERT_GE(m_bytes.size(), 6 + 16 * qsizetype(count));
        // Where the next image has to begin; at first that is right behind the directory.
        qsizetype end = 6 + 16 * qsizetype(count);
        for (unsigned i = 0; i < count; ++i) {
            const qsizetype at = 6 + 16 * qsizetype(i);
            Entry entry;
            // One byte cannot hold 256, so the format writes that size as 0.
            entry.width = std::uint8_t(m_bytes[at]) == 0 ? 256 : std::uint8_t(m_bytes[at]);
            entry.height = std::uint8_t(m_bytes[at + 1]) == 0 ? 256 : std::uint8_t(m_bytes[at + 1]);
            entry.planes = read16(m_bytes, at + 4);
            entry.bitCount = read16(m_bytes, at + 6);
            const qsizetype size = read32(m_bytes, at + 8);
            const qsizetype offset = read32(m_bytes, at + 12);
            // Each image follows the one before, with nothing between or overlapping.
            ASSERT_EQ(offset, end) << "entry " << i;
            ASSERT_LE(offset + size, m_bytes.size()) << "entry " << i;
            entry.data = m_bytes.mid(offset, size);
            end = offset + size;
            m_entries.push_back(entry);
        }
        // The last image ends with the file, so no stray bytes follow it.
        EXPECT_EQ(end, m_bytes.size());
    }

    QByteArray m_bytes;
    std::vector<Entry> m_entries;
};

// The colour rows of a 32-bit icon bitmap, bottom row first, as blue, green, red, alpha.
QImage decodeBitmap(const Entry& entry)
{
    QImage image(entry.width, entry.height, QImage::Format_ARGB32);
    // Colour rows start behind the 40-byte bitmap header; at then runs on through the rows without
    // gaps, since 32-bit rows need no padding.
    qsizetype at = 40;
    for (int y = entry.height - 1; y >= 0; --y) {
        for (int x = 0; x < entry.width; ++x, at += 4) {
            image.setPixel(x, y, qRgba(std::uint8_t(entry.data[at + 2]), std::uint8_t(entry.data[at + 1]),
                std::uint8_t(entry.data[at]), std::uint8_t(entry.data[at + 3])));
        }
    }
    return image;
}

// The mask bit of a pixel: set where the pixel is transparent.
bool maskBit(const Entry& entry, int x, int y)
{
    // Mask rows hold one bit per pixel and are padded to 4 bytes: a width of 48 gives 79 / 32 * 4
    // = 8 bytes, a width of 24 gives 4.
    const qsizetype stride = (entry.width + 31) / 32 * 4;
    const qsizetype at = 40 + qsizetype(entry.width) * entry.height * 4 + stride * (entry.height - 1 - y) + x / 8;
    // The leftmost pixel is the highest bit: x = 10 lies in the row's byte 1 under 0x80 >> 2 =
    // 0x20.
    return (std::uint8_t(entry.data[at]) & (0x80 >> (x % 8))) != 0;
}

// Mean difference per channel and pixel between two images of one size, premultiplied.
double meanDifference(const QImage& a, const QImage& b)
{
    // Premultiplying turns the colour of fully transparent pixels to zero, so a difference nobody
    // can see does not count. The result runs from 0 to 255.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * left.width() * left.height());
}

}

TEST_F(IconFile, HoldsFiveImagesOf32BitsTheLargestAsPng)
{
    // Fatal, because the loop uses the same index for both lists.
    ASSERT_EQ(m_entries.size(), std::size(expectedSizes));
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        const int size = expectedSizes[i];
        SCOPED_TRACE(size);
        EXPECT_EQ(entry.width, size);
        EXPECT_EQ(entry.height, size);
        EXPECT_EQ(entry.planes, 1u);
        EXPECT_EQ(entry.bitCount, 32u);
        if (size == 256) {
            ASSERT_GE(entry.data.size(), 24);
            EXPECT_EQ(entry.data.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
            // The PNG's own header: 256 × 256, 8 bits per channel, colour with alpha.
            EXPECT_EQ(entry.data.mid(12, 4), QByteArray("IHDR"));
            // The length is given because the text holds zero bytes. PNG numbers have the high
            // byte first, so 0 0 1 0 is 256.
            EXPECT_EQ(entry.data.mid(16, 8), QByteArray("\0\0\1\0\0\0\1\0", 8));
            EXPECT_EQ(int(entry.data[24]), 8);
            EXPECT_EQ(int(entry.data[25]), 6);
            continue;
        }
        const int maskStride = (size + 31) / 32 * 4;
        // Header, colour rows and mask rows with nothing left over: for 16 pixels 40 + 1024 + 64 =
        // 1128 bytes. It is fatal because the pixel loops below index the data by these sizes.
        ASSERT_EQ(entry.data.size(), 40 + size * size * 4 + maskStride * size);
        EXPECT_EQ(read32(entry.data, 0), 40u);
        EXPECT_EQ(int(read32(entry.data, 4)), size);
        EXPECT_EQ(int(read32(entry.data, 8)), 2 * size) << "colour rows and mask rows";
        EXPECT_EQ(read16(entry.data, 12), 1u);
        EXPECT_EQ(read16(entry.data, 14), 32u);
        EXPECT_EQ(read32(entry.data, 16), 0u) << "uncompressed";
        const QImage colours = decodeBitmap(entry);
        int disagreements = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                disagreements += maskBit(entry, x, y) != (qAlpha(colours.pixel(x, y)) == 0);
        }
        EXPECT_EQ(disagreements, 0) << "the mask marks exactly the fully transparent pixels";
    }
}

TEST_F(IconFile, EveryImageDecodesToTheSameDrawingAtItsSize)
{
    ASSERT_EQ(m_entries.size(), std::size(expectedSizes));
    QImageReader reader(iconPath);
    ASSERT_EQ(reader.imageCount(), int(std::size(expectedSizes))) << qPrintable(reader.errorString());
    // Decoded from the entry's bytes, so the reference picture does not depend on the icon reader
    // under test.
    const QImage largest = QImage::fromData(m_entries[0].data, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(largest.size(), QSize(256, 256));
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const int size = expectedSizes[i];
        SCOPED_TRACE(size);
        ASSERT_TRUE(reader.jumpToImage(int(i)));
        const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(read.isNull()) << qPrintable(reader.errorString());
        ASSERT_EQ(read.size(), QSize(size, size));
        if (size != 256) {
            EXPECT_EQ(read, decodeBitmap(m_entries[i])) << "Qt reads the bitmap as its format describes it";
        }

        // Not blank: a rounded square, so clear corners and an opaque middle in several colours.
        EXPECT_EQ(qAlpha(read.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(read.pixel(size - 1, size - 1)), 0);
        EXPECT_EQ(qAlpha(read.pixel(size / 2, size / 2)), 255);
        // Only fully opaque pixels are gathered, so that softened edges cannot pass for extra
        // colours.
        QSet<QRgb> opaque;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (qAlpha(read.pixel(x, y)) == 255)
                    opaque.insert(read.pixel(x, y));
            }
        }
        EXPECT_GE(opaque.size(), 3);
        // Each size is drawn on its own, so it is near, not equal, to the largest one scaled down;
        // an image upside down or from another drawing is far from it.
        const QImage scaled = largest.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(read, scaled), 12.0);
        // The same picture flipped top to bottom must miss by a wide margin, which shows that the
        // limit of 12 can tell a wrong image from a right one.
        EXPECT_GT(meanDifference(read.mirrored(false, true), scaled), 30.0);
    }
}

TEST(WindowIcon, EveryWindowOfTheProgramCarriesTheWindowSizes)
{
    vcl::TForm form(nullptr);
    const QIcon icon = vcl::WidgetOf(form)->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> available = icon.availableSizes();
    // The 256 image serves the desktop's menus through the icon theme, not the windows.
    for (int size : expectedSizes)
        EXPECT_EQ(available.contains(QSize(size, size)), size <= 48) << size;
    QImageReader reader(iconPath);
    // Index 2 is the 32-pixel image; the size check below catches a changed order.
    ASSERT_TRUE(reader.jumpToImage(2));
    const QImage image32 = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image32.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32), image32);
}
