/*
 * Checks metafile recording, the sharing of a recording between pictures, and font sizes and
 * handles. A TMetafileCanvas records into its TMetafile, so the tests close the canvas's scope
 * before they look at the recording. Sizes depend on the screen, so the tests that compare them
 * use the fixture's reference screen or set one themselves. Several tests count live objects or
 * handles before and after, to show that nothing is left over.
 */
#include "vcl/Exception.h"
#include "vcl/TFont.h"
#include "vcl/TMetafile.h"
#include "vcl/TMetafileCanvas.h"
#include "vcl/TPicture.h"
#include "vcl/testing.h"

#include "win32/qt.h"
#include "win32/testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace vcl;

namespace {

// 1280 × 1024 pixels over 339 × 271 mm: 26.484375 hundredths of a millimetre per pixel across.
const win32::ScreenMetrics referenceScreen { { 1280, 1024 }, { 339, 271 }, 96 };

// Holds the screen's measurements fixed during a test. gtest runs TearDown even after a failed
// ASSERT, so the override does not reach later tests.
class WithReferenceScreen : public ::testing::Test {
protected:
    void SetUp() override { win32::testing::SetReferenceScreen(referenceScreen); }
    void TearDown() override { win32::testing::SetReferenceScreen(std::nullopt); }
};

// A text as drawn, with the font, text colour and background in effect where it was drawn.
struct DrawnText {
    std::u16string text;
    std::u16string face;
    LONG fontHeight;
    COLORREF textColor;
    int bkMode;
    COLORREF bkColor;
    // Lets whole vectors of drawn texts be compared in one EXPECT_EQ.
    bool operator==(const DrawnText&) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in DrawnText's namespace; a
// failed comparison then prints readable fields.
void PrintTo(const DrawnText& drawn, std::ostream* out)
{
    *out << win32::ToQString(drawn.text).toStdString() << " in "
         << win32::ToQString(drawn.face).toStdString() << " " << drawn.fontHeight << ", colour "
         << std::hex << drawn.textColor << ", background mode " << std::dec << drawn.bkMode << " colour "
         << std::hex << drawn.bkColor << std::dec;
}

// Plays the records in order from a fresh device's state (the 12-pixel GUI font, black text,
// an opaque white background) and notes the state at each text.
std::vector<DrawnText> drawnTexts(const EnhMetafile& metafile)
{
    std::vector<DrawnText> drawn;
    DrawnText state { {}, u"MS Shell Dlg", -12, RGB(0, 0, 0), OPAQUE, RGB(255, 255, 255) };
    for (const auto& entry : metafile.records) {
        if (const auto* font = std::get_if<win32::SelectFontRecord>(&entry)) {
            state.face = font->font.lfFaceName;
            state.fontHeight = font->font.lfHeight;
        } else if (const auto* color = std::get_if<win32::SetTextColorRecord>(&entry)) {
            state.textColor = color->color;
        } else if (const auto* mode = std::get_if<win32::SetBkModeRecord>(&entry)) {
            state.bkMode = mode->mode;
        } else if (const auto* background = std::get_if<win32::SetBkColorRecord>(&entry)) {
            state.bkColor = background->color;
        } else if (const auto* text = std::get_if<win32::DrawTextRecord>(&entry)) {
            state.text = text->text;
            // A copy is stored, so later changes of state do not touch the texts already noted.
            drawn.push_back(state);
        }
    }
    return drawn;
}

void drawText(HDC dc, std::u16string text)
{
    RECT rect { 0, 0, 100, 20 };
    DrawTextW(dc, text.c_str(), int(text.size()), &rect, DT_SINGLELINE);
}

}

using MetafileSize = WithReferenceScreen;

TEST_F(MetafileSize, AFrameWithoutSizeTakesTheDevicesPhysicalSizeAndASetSizeWaitsForARecording)
{
    TMetafile picture;
    picture.SetInch(0);
    { TMetafileCanvas canvas(&picture, nullptr); }
    // These sizes are in hundredths of a millimetre: the device's 339 mm make 33900.
    EXPECT_EQ(picture.MMWidth(), 33900);
    EXPECT_EQ(picture.MMHeight(), 27100);
    EXPECT_EQ(picture.Width(), 1280);

    picture.SetWidth(84);
    picture.SetHeight(32);
    // 84 × 26.484375 = 2224.69 is rounded to 2225; for the height, 32 × 27100 / 1024 = 846.875
    // gives 847.
    EXPECT_EQ(picture.MMWidth(), 2225);
    EXPECT_EQ(picture.MMHeight(), 847);
    { TMetafileCanvas canvas(&picture, nullptr); }
    EXPECT_EQ(picture.Recording()->header.rclFrame, (RECT { 0, 0, 2225, 847 }));
    // Back in pixels, 2225 / 26.484375 = 84.01 gives 84 again, so the rounding does not change the
    // size that was set.
    EXPECT_EQ(picture.Width(), 84);
    EXPECT_EQ(picture.Height(), 32);

    TMetafile fresh;
    fresh.SetWidth(84);
    EXPECT_EQ(fresh.Width(), 84);
    { TMetafileCanvas canvas(&fresh, nullptr); }
    // Each direction is settled on its own: the width was set, while the height was not and takes
    // the device's 271 mm.
    EXPECT_EQ(fresh.MMWidth(), 2225);
    EXPECT_EQ(fresh.MMHeight(), 27100);
}

using CanvasHandle = WithReferenceScreen;

TEST_F(CanvasHandle, PutsFontColourAndBackgroundIntoTheDeviceAndLaterChangesAtTheNextRequest)
{
    TMetafile picture;
    {
        TMetafileCanvas canvas(&picture, nullptr);
        canvas.Font()->SetName(u"ＭＳ Ｐゴシック");
        canvas.Font()->SetHeight(-27);
        canvas.Font()->SetColor(clWindowText);
        HDC dc = canvas.Handle();
        drawText(dc, u"asked");
        canvas.Brush()->SetStyle(TBrushStyle::bsClear);
        canvas.Font()->SetHeight(-30);
        // Drawn through the kept dc without asking for Handle again, so the clear brush and the
        // new height have not reached the device; the text is still recorded at -27 and opaque.
        drawText(dc, u"changed, not asked");
        drawText(canvas.Handle(), u"asked again");
    }
    // clWindowText is a system colour, while the records hold a plain RGB value, so it is resolved
    // before the comparison.
    const COLORREF text = ColorToRGB(clWindowText);
    const COLORREF white = RGB(255, 255, 255);
    const std::vector<DrawnText> expected {
        { u"asked", u"ＭＳ Ｐゴシック", -27, text, OPAQUE, white },
        { u"changed, not asked", u"ＭＳ Ｐゴシック", -27, text, OPAQUE, white },
        { u"asked again", u"ＭＳ Ｐゴシック", -30, text, TRANSPARENT, white },
    };
    EXPECT_EQ(drawnTexts(*picture.Recording()), expected);
}

TEST_F(CanvasHandle, ARefusedDeviceIsAFrameworkExceptionAndLeavesNothingBehind)
{
    const long objects = vcl::testing::LiveObjects();
    const long devices = win32::testing::LiveDeviceContexts();
    TMetafile picture;
    win32::testing::SetRefuseMetafileDevices(true);
    EXPECT_THROW(TMetafileCanvas(&picture, nullptr), EOutOfResources);
    // EXPECT_THROW catches whatever the constructor throws, so this line is reached and the
    // refusal does not carry over to later tests.
    win32::testing::SetRefuseMetafileDevices(false);
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(win32::testing::LiveDeviceContexts(), devices);
    // The one extra object is picture itself, made after the count was taken.
    EXPECT_EQ(vcl::testing::LiveObjects(), objects + 1);
}

TEST(PictureAssign, SharesTheRecordingWhichOutlivesThePictureObject)
{
    TPicture holder;
    int changes = 0;
    holder.OnChange = [&] { ++changes; };
    const long metafiles = win32::testing::LiveEnhMetafiles();
    {
        TMetafile picture;
        { TMetafileCanvas canvas(&picture, nullptr); }
        holder.Assign(&picture);
        auto* shown = dynamic_cast<TMetafile*>(holder.Graphic());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Handle(), picture.Handle());
    }
    // One metafile more than at the start, not two: both objects shared a handle, and the holder's
    // share keeps the recording alive after picture is gone.
    EXPECT_EQ(win32::testing::LiveEnhMetafiles(), metafiles + 1);
    EXPECT_FALSE(holder.Graphic()->Empty());
    holder.Assign(nullptr);
    EXPECT_EQ(holder.Graphic(), nullptr);
    EXPECT_EQ(win32::testing::LiveEnhMetafiles(), metafiles);
    // One change for each Assign, the one to null included.
    EXPECT_EQ(changes, 2);
}

TEST(FontSize, PointsBecomeANegativeHeightThroughThePixelsPerInch)
{
    struct Row {
        int pixelsPerInch, points, height;
    };
    // The height is -points × pixels per inch / 72, rounded to the nearest whole number: 20 × 96 /
    // 72 = 26.67 gives -27, and 20 × 120 / 72 = 33.33 gives -33.
    const Row rows[] = { { 96, 20, -27 }, { 120, 20, -33 }, { 144, 20, -40 }, { 96, 8, -11 }, { 96, 9, -12 } };
    for (const auto& row : rows) {
        win32::testing::SetReferenceScreen(win32::ScreenMetrics { { 1280, 1024 }, { 339, 271 }, row.pixelsPerInch });
        TFont font;
        font.SetSize(row.points);
        EXPECT_EQ(font.Height(), row.height) << row.pixelsPerInch;
    }
    // This test has no fixture, so it takes the override away itself.
    win32::testing::SetReferenceScreen(std::nullopt);
}

TEST(FontHandle, MadeFromTheSettingsWithoutWidthAndOwnedOnceSet)
{
    const long before = win32::testing::LiveGdiObjects();
    {
        TFont font;
        LOGFONTW record;
        GetObjectW(font.Handle(), sizeof record, &record);
        EXPECT_EQ(record.lfWidth, 0);
        record.lfWidth = 7;
        // The font takes ownership of this handle and releases the one it made earlier. The count
        // below is therefore one above the start, and the caller must not delete the handle.
        font.SetHandle(CreateFontIndirectW(&record));
        EXPECT_EQ(win32::testing::LiveGdiObjects(), before + 1);
        TFont copy;
        copy.Assign(font);
        GetObjectW(copy.Handle(), sizeof record, &record);
        EXPECT_EQ(record.lfWidth, 7);
        // A changed height makes the font build a new handle from its settings, which hold no
        // width, so the 7 carried over by Assign is lost.
        copy.SetHeight(-30);
        GetObjectW(copy.Handle(), sizeof record, &record);
        EXPECT_EQ(record.lfWidth, 0);
    }
    // Both fonts are gone here, and with them the handles they made or were given.
    EXPECT_EQ(win32::testing::LiveGdiObjects(), before);
}
