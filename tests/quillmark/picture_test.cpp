/*
 * Checks the picture that Quillmark makes of its text: the recorded metafile, the font width put
 * into it, and how the view shows it at its own size and enlarged. Expected sizes are measured
 * apart from the program with plain GDI calls. The tests click the form's buttons or call its
 * methods directly, then read Image1's bounds, the metafile's records and the ink of an offscreen
 * painting. Forced text metrics and refused devices stay in force until cleared, so each test
 * clears them right after the call they are meant for.
 */
#include "QuillmarkUnit.h"
#include "ink.h"
#include "message_box_watcher.h"

#include "vcl/TApplication.h"
#include "vcl/TMetafile.h"
#include "vcl/testing.h"

#include "linux/PainterCanvas.h"

#include "win32/qt.h"
#include "win32/testing.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

QRect bounds(const TControl* control) { return QRect(control->Left(), control->Top(), control->Width(), control->Height()); }

// The extent and metrics of the text in the font Button1Click makes, measured on the screen
// without the program's help.
struct Measured {
    SIZE extent;
    TEXTMETRICW metrics;
};

Measured measure(const LOGFONTW& record)
{
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontIndirectW(&record);
    SelectObject(screen, font);
    Measured measured;
    GetTextExtentPoint32W(screen, u"談話室", 3, &measured.extent);
    GetTextMetricsW(screen, &measured.metrics);
    // The device context is given back before the font is deleted, since GDI does not delete a
    // font that is still selected into one.
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return measured;
}

// The size becomes a negative lfHeight, a character height in pixels: at 96 dots per inch 20 * 96
// / 72 is 26.67, rounded to 27. The width stays 0, which lets the system choose it.
LOGFONTW twentyPoint()
{
    TFont font;
    font.SetSize(20);
    return font.Record();
}

// Null when the view has no picture or one of another kind. The picture belongs to the form, so
// the pointer must not be kept across another click on Button1.
const TMetafile* shownPicture(TForm1& form) { return dynamic_cast<const TMetafile*>(form.Image1->Picture()->Graphic()); }

// What the recording has in effect when it draws its text.
struct DrawState {
    LOGFONTW font {};
    COLORREF textColor { 0 };
    int bkMode { 0 };
    win32::DrawTextRecord text;
    int drawCount { 0 };
};

DrawState stateAtDraw(const EnhMetafile& metafile)
{
    DrawState state;
    for (const auto& entry : metafile.records) {
        if (const auto* r = std::get_if<win32::SelectFontRecord>(&entry))
            state.font = r->font;
        else if (const auto* r = std::get_if<win32::SetTextColorRecord>(&entry))
            state.textColor = r->color;
        else if (const auto* r = std::get_if<win32::SetBkModeRecord>(&entry))
            state.bkMode = r->mode;
        else if (const auto* r = std::get_if<win32::DrawTextRecord>(&entry)) {
            state.text = *r;
            // Counted so that a test can insist on a single drawing; with several, text would hold
            // the last.
            ++state.drawCount;
        }
    }
    return state;
}

// Paints the control alone on an image of its own size, so the form need not be shown and ink
// positions count from the control's corner.
QImage paintedView(TImage* image)
{
    QImage canvas = BlankImage(image->Width(), image->Height());
    QPainter painter(&canvas);
    vcl::PainterCanvas view(painter);
    image->Paint(view);
    return canvas;
}

}

TEST(MakeTextMetafile, ShowsTheTextAtTheTopLeftWithItsExtentAndAnExplicitWidth)
{
    TForm1 form(nullptr);
    const Measured natural = measure(twentyPoint());
    form.Button1->Click();

    EXPECT_EQ(bounds(form.Image1), QRect(0, 0, natural.extent.cx, natural.extent.cy));
    const TMetafile* picture = shownPicture(form);
    ASSERT_NE(picture, nullptr);
    const auto& header = picture->Recording()->header;
    // The frame is in hundredths of a millimetre, so the pixel extent is converted with the device
    // size, in pixels and in millimetres, that the header itself records.
    EXPECT_EQ(header.rclFrame,
        (RECT { 0, 0, win32::PixelsToHimetric(natural.extent.cx, header.szlDevice.cx, header.szlMillimeters.cx),
            win32::PixelsToHimetric(natural.extent.cy, header.szlDevice.cy, header.szlMillimeters.cy) }));

    const DrawState state = stateAtDraw(*picture->Recording());
    EXPECT_EQ(state.drawCount, 1);
    EXPECT_EQ(state.text.text, u"談話室");
    EXPECT_EQ(state.text.rect, (RECT { 0, 0, natural.extent.cx, natural.extent.cy }));
    EXPECT_EQ(state.text.format, 0x25u);
    EXPECT_EQ(state.font.lfHeight, -27);
    // The same rule as in the FixFontWidth table, here with the real metrics: whole-number
    // division, so the fraction is dropped.
    EXPECT_EQ(state.font.lfWidth, 27 * natural.metrics.tmAveCharWidth / natural.metrics.tmHeight);
    EXPECT_NE(state.font.lfWidth, 0);
    EXPECT_EQ(state.textColor, ColorToRGB(clWindowText));
    EXPECT_EQ(state.bkMode, TRANSPARENT);
}

TEST(MakeTextMetafile, MeasuresWithTheCallersFontAndLeavesAnExplicitWidthAlone)
{
    // The font carries its own width of 6, which must reach the recording unchanged instead of
    // being replaced by a computed one.
    TForm1 form(nullptr);
    TFont font;
    font.SetSize(20);
    LOGFONTW record = font.Record();
    record.lfWidth = 6;
    font.SetHandle(CreateFontIndirectW(&record));
    const Measured narrow = measure(record);

    form.MakeTextMetafile(form.Image1, u"談話室", &font);
    EXPECT_EQ(bounds(form.Image1), QRect(0, 0, narrow.extent.cx, narrow.extent.cy));
    // Guards the test itself: if width 6 gave the natural extent, the check above could not tell
    // which font was measured.
    EXPECT_LT(narrow.extent.cx, measure(twentyPoint()).extent.cx);
    EXPECT_EQ(stateAtDraw(*shownPicture(form)->Recording()).font.lfWidth, 6);
    LOGFONTW after;
    // The caller's font is read back because the method works with a pointer to it and must leave
    // it as it was.
    GetObjectW(font.Handle(), sizeof after, &after);
    EXPECT_EQ(after.lfWidth, 6);
}

TEST(FixFontWidth, AverageWidthFromHeightAndMetricsTruncatedTowardZero)
{
    struct Row {
        LONG height, average, cellHeight, expected;
    };
    // The expected width is -height * average / cellHeight without its fraction. The first row
    // gives 27 * 13 / 30 = 11.7, so 11; a positive height of 30 gives -13; and 1 * 1 / 2 comes to
    // 0.
    const Row rows[] = {
        { -27, 13, 30, 11 }, { -33, 16, 37, 14 }, { -40, 19, 45, 16 }, { -12, 6, 13, 5 }, { 30, 13, 30, -13 }, { -1, 1, 2, 0 },
    };
    TForm1 form(nullptr);
    for (const auto& row : rows) {
        // A new canvas for each row, because a font that already has a width is left alone and
        // would keep the width of the row before.
        TMetafile picture;
        TMetafileCanvas canvas(&picture, nullptr);
        canvas.Font()->SetHeight(row.height);
        TEXTMETRICW metrics;
        metrics.tmHeight = row.cellHeight;
        metrics.tmAveCharWidth = row.average;
        // Forced only around the call, after the height is set, so that the arithmetic uses the
        // row's numbers and later font work the real ones.
        win32::testing::SetTextMetrics(metrics);
        form.FixFontWidth(&canvas);
        win32::testing::SetTextMetrics(std::nullopt);
        LOGFONTW record;
        GetObjectW(canvas.Font()->Handle(), sizeof record, &record);
        EXPECT_EQ(record.lfWidth, row.expected) << row.height << ", " << row.average << ", " << row.cellHeight;
        EXPECT_EQ(record.lfHeight, row.height);
    }
}

// Metrics of no height leave nothing to scale by: the font stays as it is, with no division.
TEST(FixFontWidth, NoCellHeightLeavesTheFontAlone)
{
    TForm1 form(nullptr);
    TMetafile picture;
    TMetafileCanvas canvas(&picture, nullptr);
    canvas.Font()->SetHeight(-27);
    canvas.Handle();  // the device context, with its pen and brush, before the count
    // Asked for before the objects are counted, so that a font made for this handle is already in
    // the count.
    const HFONT handle = canvas.Font()->Handle();
    const long objects = win32::testing::LiveGdiObjects();
    TEXTMETRICW metrics {};
    metrics.tmHeight = 0;
    metrics.tmAveCharWidth = 13;
    win32::testing::SetTextMetrics(metrics);
    form.FixFontWidth(&canvas);
    win32::testing::SetTextMetrics(std::nullopt);
    // The same handle and the same object count show that no font was made at all, not merely that
    // the width came out as 0.
    EXPECT_EQ(canvas.Font()->Handle(), handle);
    EXPECT_EQ(win32::testing::LiveGdiObjects(), objects);
    LOGFONTW record;
    GetObjectW(canvas.Font()->Handle(), sizeof record, &record);
    EXPECT_EQ(record.lfWidth, 0);
}

TEST(FixFontWidth, AFontWithAWidthIsLeftAsItIs)
{
    TForm1 form(nullptr);
    TMetafile picture;
    TMetafileCanvas canvas(&picture, nullptr);
    LOGFONTW record = canvas.Font()->Record();
    record.lfWidth = 9;
    HFONT handle = CreateFontIndirectW(&record);
    canvas.Font()->SetHandle(handle);
    const long objects = win32::testing::LiveGdiObjects();
    form.FixFontWidth(&canvas);
    // Handles are compared, not widths: a new font with the same width of 9 would pass a width
    // check, yet be a needless replacement.
    EXPECT_EQ(canvas.Font()->Handle(), handle);
    EXPECT_EQ(win32::testing::LiveGdiObjects(), objects);
}

TEST(QuillmarkCommands, EnlargeBeforeAndAfterCreateAndCreateAgain)
{
    TForm1 form(nullptr);
    form.Button2->Click();
    // Without a picture, enlarging changes the size and keeps the place; the move to the origin
    // comes with the picture.
    EXPECT_EQ(bounds(form.Image1), QRect(24, 16, 230, 130));
    EXPECT_TRUE(InkBounds(paintedView(form.Image1)).isEmpty());
    EXPECT_EQ(form.Image1->AccessibleName(), u"画像なし");

    form.Button1->Click();
    EXPECT_EQ(form.Image1->AccessibleName(), u"談話室");
    const Measured natural = measure(twentyPoint());
    const QRect textBounds(0, 0, natural.extent.cx, natural.extent.cy);
    EXPECT_EQ(bounds(form.Image1), textBounds);
    const HENHMETAFILE first = shownPicture(form)->Handle();
    const QRect naturalInk = InkBounds(paintedView(form.Image1));
    ASSERT_FALSE(naturalInk.isEmpty());

    form.Button2->Click();
    // The second click must change nothing: enlarging sets a fixed size, and neither toggles nor
    // grows further.
    form.Button2->Click();
    EXPECT_EQ(bounds(form.Image1), QRect(0, 0, 230, 130));
    const QRect stretchedInk = InkBounds(paintedView(form.Image1));
    const double sx = 230.0 / natural.extent.cx;
    const double sy = 130.0 / natural.extent.cy;
    // The ink should grow by the same factor as the view. The tolerance is two pixels of the
    // original, scaled: with an extent 80 wide, sx is 2.875 and the allowance 5.75.
    EXPECT_NEAR(stretchedInk.width(), naturalInk.width() * sx, 2 * sx);
    EXPECT_NEAR(stretchedInk.height(), naturalInk.height() * sy, 2 * sy);

    form.Button1->Click();
    EXPECT_EQ(bounds(form.Image1), textBounds);
    // A new handle shows that the second creation recorded again and did not just put the size
    // back.
    EXPECT_NE(shownPicture(form)->Handle(), first);
}

TEST(QuillmarkCommands, ARefusedRecordingDeviceShowsTheErrorBoxAndLeavesNothingBehind)
{
    TForm1 form(nullptr);
    form.Button1->Click();
    form.Button2->Click();
    // Counted after one full run, so the earlier picture is part of the baseline, and what the
    // failed run leaves or frees shows as a difference.
    const long objects = vcl::testing::LiveObjects();
    const long gdiObjects = win32::testing::LiveGdiObjects();
    const long devices = win32::testing::LiveDeviceContexts();
    const long metafiles = win32::testing::LiveEnhMetafiles();

    // Set up before the click, as the error box appears while the click is still being handled.
    MessageBoxWatcher watcher;
    win32::testing::SetRefuseMetafileDevices(true);
    form.Button1->Click();
    win32::testing::SetRefuseMetafileDevices(false);

    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(watcher.Seen()[0].text.startsWith(QStringLiteral("メタファイルの記録デバイスを作成できません。")));
    // Only the beginning and the final full stop are compared, which leaves the words between them
    // open.
    EXPECT_TRUE(watcher.Seen()[0].text.endsWith(QLatin1Char('.')));
    EXPECT_EQ(form.Image1->Picture()->Graphic(), nullptr);
    // The failure takes the picture away but keeps the enlarged bounds, as the view is resized
    // only when a recording succeeds.
    EXPECT_EQ(bounds(form.Image1), QRect(0, 0, 230, 130));
    EXPECT_TRUE(InkBounds(paintedView(form.Image1)).isEmpty());
    // The font, the picture and the surface are gone; so is the view's earlier picture, cleared first.
    EXPECT_EQ(vcl::testing::LiveObjects(), objects - 1);
    EXPECT_EQ(win32::testing::LiveGdiObjects(), gdiObjects);
    EXPECT_EQ(win32::testing::LiveDeviceContexts(), devices);
    // One fewer, because the earlier picture's metafile went with it and the refused run made
    // none.
    EXPECT_EQ(win32::testing::LiveEnhMetafiles(), metafiles - 1);

    form.Button1->Click();
    EXPECT_NE(shownPicture(form), nullptr);
    // The retry adds exactly one metafile, which brings the count back to the baseline.
    EXPECT_EQ(win32::testing::LiveEnhMetafiles(), metafiles);
}
