/*
 * Checks the GDI layer from its rounding arithmetic and font handles up to metafiles replayed
 * through a QPainter. For replay, recordText measures a text on a screen context, makes a frame of
 * that size and records the drawing; replay then plays the result into a blank image, and the
 * tests compare the bounds of the ink. Handle and metafile lifetimes are checked by comparing the
 * layer's live counts with a count taken at the start of the test.
 */
#include "ink.h"

#include "win32/emf.h"
#include "win32/gdi.h"
#include "win32/qt.h"
#include "win32/testing.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A negative height asks for the height of the characters without internal leading, as usual in
// GDI. The face is copied without a length check, so it must be shorter than the 32 units of
// lfFaceName.
LOGFONTW fontRecord(std::u16string_view face, LONG height, LONG width = 0, BYTE charset = DEFAULT_CHARSET)
{
    LOGFONTW record;
    record.lfHeight = height;
    record.lfWidth = width;
    record.lfWeight = FW_NORMAL;
    record.lfCharSet = charset;
    std::copy(face.begin(), face.end(), record.lfFaceName);
    return record;
}

// Records one line of text centred in a w × h frame of the reference device.
std::shared_ptr<const EnhMetafile> recordText(const LOGFONTW& record, const std::u16string& text, SIZE* extent)
{
    // The text is measured on a screen context first, because the frame has to be known before the
    // recording starts.
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&record);
    SelectObject(screen, font);
    GetTextExtentPoint32W(screen, text.c_str(), int(text.size()), extent);
    ReleaseDC(nullptr, screen);

    const auto reference = win32::ReferenceScreen();
    // The extent is in pixels but a metafile frame is in hundredths of a millimetre, so both sides
    // go through the reference device's pixels and millimetres.
    const RECT frame { 0, 0, win32::PixelsToHimetric(extent->cx, reference.pixels.cx, reference.millimetres.cx),
        win32::PixelsToHimetric(extent->cy, reference.pixels.cy, reference.millimetres.cy) };
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    // A selection belongs to one context, so the font chosen for measuring has to be selected
    // again here.
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT rect { 0, 0, extent->cx, extent->cy };
    DrawTextW(dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // Closing ends the recording context and yields the metafile, which the shared pointer then
    // owns.
    auto metafile = win32::AdoptEnhMetafile(CloseEnhMetaFile(dc));
    // The tests replay after this point, so a recording must not depend on the font handle still
    // being alive.
    DeleteObject(font);
    return metafile;
}

// Plays the metafile over the whole image, so a size other than the recorded extent stretches it.
// The context draws through the painter and is deleted while the painter still exists.
QImage replay(const EnhMetafile& metafile, int width, int height)
{
    QImage image = BlankImage(width, height);
    QPainter painter(&image);
    HDC dc = win32::CreatePainterDC(&painter);
    const RECT target { 0, 0, width, height };
    EXPECT_TRUE(PlayEnhMetaFile(dc, &metafile, &target));
    DeleteDC(dc);
    return image;
}

}

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    struct Row {
        int a, b, c, expected;
    };
    // 20 * 96 / 72 is 26.67 and gives 27; 3 * 1 / 2 is 1.5 and gives 2, and its negative gives -2.
    // A zero divisor or a quotient beyond 32 bits gives -1. In the last row the product needs 64
    // bits although the quotient fits.
    const Row rows[] = {
        { 20, 96, 72, 27 }, { 20, 120, 72, 33 }, { 20, 144, 72, 40 },
        { 3, 1, 2, 2 }, { -3, 1, 2, -2 }, { 3, -1, 2, -2 }, { -3, -1, -2, -2 },
        { 5, 1, 4, 1 }, { 7, 1, 4, 2 }, { 1, 1, 3, 0 }, { 0, 5, 7, 0 },
        { 1, 1, 0, -1 }, { 0x7FFFFFFF, 2, 1, -1 }, { 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF },
    };
    for (const auto& row : rows)
        EXPECT_EQ(MulDiv(row.a, row.b, row.c), row.expected) << row.a << " * " << row.b << " / " << row.c;
}

TEST(FrameConversion, PixelsAndHundredthsOfMillimetreThroughTheReferenceDevice)
{
    // Both tables use the same columns: the first converts pixels to himetric, the second himetric
    // to pixels.
    struct Row {
        LONG devicePixels, deviceMillimetres, pixels, himetric;
    };
    // 1280 px over 320 mm: 25 hundredths per pixel exactly; 1280 px over 339 mm: 26.484375.
    const Row toHimetric[] = {
        { 1280, 320, 84, 2100 }, { 1280, 339, 84, 2225 }, { 1280, 339, 2, 53 }, { 1280, 339, 32, 848 },
        { 1000, 1, 5, 1 }, { 1000, 1, 15, 2 }, { 1000, 1, 4, 0 }, { 1280, 339, -2, -53 },
    };
    // 84 px on the 339 mm device are 2224.69 hundredths, hence 2225. With 1000 px per millimetre a
    // pixel is a tenth of a hundredth, so 5 px make 0.5 and round up to 1, while 4 px round down
    // to 0.
    for (const auto& row : toHimetric)
        EXPECT_EQ(win32::PixelsToHimetric(row.pixels, row.devicePixels, row.deviceMillimetres), row.himetric)
            << row.pixels << " px on " << row.devicePixels << " px / " << row.deviceMillimetres << " mm";

    // At one pixel per millimetre a pixel is 100 hundredths: 50 is half a pixel and rounds to 1,
    // 49 falls to 0, and -50 rounds away from zero to -1.
    const Row toPixels[] = {
        { 1280, 320, 84, 2100 }, { 1280, 339, 84, 2225 }, { 1, 1, 1, 50 }, { 1, 1, 0, 49 }, { 1, 1, -1, -50 },
        { 1280, 339, 33, 861 },
    };
    for (const auto& row : toPixels)
        EXPECT_EQ(win32::HimetricToPixels(row.himetric, row.devicePixels, row.deviceMillimetres), row.pixels)
            << row.himetric << " on " << row.devicePixels << " px / " << row.deviceMillimetres << " mm";
}

TEST(FontObjects, RecordRoundTripsAndStaleHandlesAreRefused)
{
    const LOGFONTW record = fontRecord(u"ＭＳ Ｐゴシック", -27, 11, SHIFTJIS_CHARSET);
    const long before = win32::testing::LiveGdiObjects();
    HFONT font = CreateFontIndirectW(&record);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(win32::testing::LiveGdiObjects(), before + 1);

    LOGFONTW read;
    // The record is 92 bytes: five 4-byte numbers, eight single bytes and 32 two-byte units of
    // face name. Without a buffer the call returns the size needed.
    EXPECT_EQ(GetObjectW(font, sizeof read, &read), 92);
    EXPECT_EQ(std::memcmp(&read, &record, sizeof read), 0);
    EXPECT_EQ(GetObjectW(font, 0, nullptr), 92);

    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(win32::testing::LiveGdiObjects(), before);
    // The deleted handle must be recognised as stale: reading it yields 0, and deleting it again
    // fails without changing anything.
    EXPECT_EQ(GetObjectW(font, sizeof read, &read), 0);
    EXPECT_FALSE(DeleteObject(font));
}

TEST(FontResolution, ClassicFacesMapToTheirCounterparts)
{
    EXPECT_EQ(win32::ResolveFaceName(u"ＭＳ Ｐゴシック", SHIFTJIS_CHARSET), QStringLiteral("IPAPGothic"));

    // Which font stands behind sans-serif depends on the machine, so the expected name comes from
    // fontconfig's own tool.
    QProcess match;
    match.start(QStringLiteral("fc-match"), { QStringLiteral("-f"), QStringLiteral("%{family[0]}"), QStringLiteral("sans-serif") });
    ASSERT_TRUE(match.waitForFinished());
    EXPECT_EQ(win32::ResolveFaceName(u"MS Shell Dlg 2", DEFAULT_CHARSET), QString::fromUtf8(match.readAllStandardOutput()));

    // A face this system lacks, asked for with the Japanese character set, still covers Japanese.
    const QString unknown = win32::ResolveFaceName(u"NoSuchFaceAnywhere", SHIFTJIS_CHARSET);
    // U+8AC7 is the first character of the Japanese sample text used in these tests.
    EXPECT_TRUE(QFontMetricsF(QFont(unknown)).inFont(QChar(0x8AC7))) << unknown.toStdString();
}

TEST(TextMetrics, HeightIsAscentPlusDescentAndAnExplicitWidthIsTheAverage)
{
    HDC dc = GetDC(nullptr);
    const LOGFONTW natural = fontRecord(u"ＭＳ Ｐゴシック", -27, 0, SHIFTJIS_CHARSET);
    HFONT naturalFont = CreateFontIndirectW(&natural);
    SelectObject(dc, naturalFont);
    TEXTMETRICW metrics;
    ASSERT_TRUE(GetTextMetricsW(dc, &metrics));
    EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
    // The 27 asked for excludes internal leading, so the full height may be larger but not
    // smaller.
    EXPECT_GE(metrics.tmHeight, 27);
    EXPECT_GT(metrics.tmAveCharWidth, 0);
    SIZE naturalExtent;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"談話室", 3, &naturalExtent));
    EXPECT_EQ(naturalExtent.cy, metrics.tmHeight);

    LOGFONTW narrow = natural;
    // Integer division: an average of 13 gives 6, so the width expected below is scaled by 6/13
    // and not by one half.
    narrow.lfWidth = metrics.tmAveCharWidth / 2;
    HFONT narrowFont = CreateFontIndirectW(&narrow);
    SelectObject(dc, narrowFont);
    TEXTMETRICW narrowMetrics;
    ASSERT_TRUE(GetTextMetricsW(dc, &narrowMetrics));
    EXPECT_EQ(narrowMetrics.tmAveCharWidth, narrow.lfWidth);
    EXPECT_EQ(narrowMetrics.tmHeight, metrics.tmHeight);
    SIZE narrowExtent;
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"談話室", 3, &narrowExtent));
    EXPECT_NEAR(narrowExtent.cx, naturalExtent.cx * narrow.lfWidth / double(metrics.tmAveCharWidth), 2.0);

    // The context is released before the fonts are deleted, as narrowFont is still selected in it.
    ReleaseDC(nullptr, dc);
    DeleteObject(naturalFont);
    DeleteObject(narrowFont);
}

TEST(Metafile, HeaderRecordsAndLifetime)
{
    const long before = win32::testing::LiveEnhMetafiles();
    const long devicesBefore = win32::testing::LiveDeviceContexts();
    // Fixes the device so that the header values are known: 84 px on it are 2225 hundredths of a
    // millimetre, the width of the frame below.
    win32::testing::SetReferenceScreen(win32::ScreenMetrics { { 1280, 1024 }, { 339, 271 }, 96 });
    const RECT frame { 0, 0, 2225, 848 };
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), 271);
    SetTextColor(dc, RGB(1, 2, 3));
    SetBkMode(dc, TRANSPARENT);
    RECT rect { 0, 0, 84, 32 };
    // 0x25 is DT_SINGLELINE, DT_VCENTER and DT_CENTER together, written as the number that the
    // record must give back.
    DrawTextW(dc, u"談話室", -1, &rect, 0x25);
    HENHMETAFILE closed = CloseEnhMetaFile(dc);
    // The override ends before the header is read, so the sizes found there must have been stored
    // with the metafile.
    win32::testing::SetReferenceScreen(std::nullopt);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(win32::testing::LiveDeviceContexts(), devicesBefore);
    EXPECT_EQ(win32::testing::LiveEnhMetafiles(), before + 1);

    ENHMETAHEADER header;
    ASSERT_EQ(GetEnhMetaFileHeader(closed, sizeof header, &header), sizeof header);
    EXPECT_EQ(header.rclFrame, frame);
    EXPECT_EQ(header.szlDevice, (SIZE { 1280, 1024 }));
    EXPECT_EQ(header.szlMillimeters, (SIZE { 339, 271 }));
    // Text colour, background mode and text, in the order of the calls; the text is therefore
    // record 2, and std::get throws if another kind stands there.
    ASSERT_EQ(header.nRecords, 3u);
    const auto& text = std::get<win32::DrawTextRecord>(closed->records[2]);
    EXPECT_EQ(text.text, u"談話室");
    EXPECT_EQ(text.rect, rect);
    EXPECT_EQ(text.format, 0x25u);

    {
        // Adopting hands the metafile over to the shared pointer. Resetting the first copy leaves
        // it alive through the second, and the end of the block frees it.
        auto shared = win32::AdoptEnhMetafile(closed);
        auto second = shared;
        shared.reset();
        EXPECT_EQ(win32::testing::LiveEnhMetafiles(), before + 1);
    }
    EXPECT_EQ(win32::testing::LiveEnhMetafiles(), before);
    // Naming a file is refused; the recordings here are kept in memory.
    EXPECT_EQ(CreateEnhMetaFileW(nullptr, u"file.emf", &frame, nullptr), nullptr);
}

TEST(Replay, StretchesXAndYIndependently)
{
    SIZE extent;
    const auto metafile = recordText(fontRecord(u"ＭＳ Ｐゴシック", -27, 0, SHIFTJIS_CHARSET), u"談話室", &extent);
    const QRect natural = InkBounds(replay(*metafile, extent.cx, extent.cy));
    const QRect stretched = InkBounds(replay(*metafile, 230, 130));
    ASSERT_FALSE(natural.isEmpty());
    const double sx = 230.0 / extent.cx;
    const double sy = 130.0 / extent.cy;
    // The margins grow with the stretch: an error of two pixels in the natural image becomes 2 *
    // sx pixels in the stretched one.
    EXPECT_NEAR(stretched.width(), natural.width() * sx, 2 * sx);
    EXPECT_NEAR(stretched.height(), natural.height() * sy, 2 * sy);
    EXPECT_NEAR(stretched.left(), natural.left() * sx, 2 * sx);
    EXPECT_NEAR(stretched.top(), natural.top() * sy, 2 * sy);
    // The text stays centred in the larger rectangle.
    EXPECT_NEAR(stretched.center().x(), 115, 3 * sx);
}

TEST(Replay, AnExplicitNarrowWidthDrawsNarrowerGlyphsFallbackIncluded)
{
    // DejaVu Sans has no kanji: these glyphs come from a fallback face, and must narrow too.
    for (std::u16string_view face : { std::u16string_view(u"ＭＳ Ｐゴシック"), std::u16string_view(u"DejaVu Sans") }) {
        HDC dc = GetDC(nullptr);
        const LOGFONTW natural = fontRecord(face, -40);
        HFONT font = CreateFontIndirectW(&natural);
        SelectObject(dc, font);
        TEXTMETRICW metrics;
        GetTextMetricsW(dc, &metrics);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);

        SIZE wideExtent, narrowExtent;
        const auto wide = recordText(natural, u"談話室", &wideExtent);
        // Half the measured average width at the same height, so the glyphs must be squeezed and
        // not merely scaled down.
        const auto narrow = recordText(fontRecord(face, -40, metrics.tmAveCharWidth / 2), u"談話室", &narrowExtent);
        // Each at its own size: the narrow recording's frame is narrower too.
        const QRect wideInk = InkBounds(replay(*wide, wideExtent.cx, wideExtent.cy));
        const QRect narrowInk = InkBounds(replay(*narrow, narrowExtent.cx, narrowExtent.cy));
        // Halving an odd average drops half a unit, which makes the text slightly narrower than
        // half. The margin takes up that and the rounding to pixels.
        EXPECT_NEAR(narrowExtent.cx, wideExtent.cx / 2.0, 3.0);
        ASSERT_FALSE(wideInk.isEmpty());
        EXPECT_NEAR(narrowInk.width(), wideInk.width() / 2.0, 4.0) << win32::ToQString(face).toStdString();
        EXPECT_NEAR(narrowInk.height(), wideInk.height(), 2.0);
    }
}

TEST(Replay, RefusesWhatIsNotAPainter)
{
    SIZE extent;
    const auto metafile = recordText(fontRecord(u"ＭＳ Ｐゴシック", -12), u"x", &extent);
    // A screen context measures text but has no painter behind it; once released, the same handle
    // must be refused as well.
    HDC screen = GetDC(nullptr);
    const RECT rect { 0, 0, 10, 10 };
    EXPECT_FALSE(PlayEnhMetaFile(screen, metafile.get(), &rect));
    ReleaseDC(nullptr, screen);
    EXPECT_FALSE(PlayEnhMetaFile(screen, metafile.get(), &rect));
}
