/*
 * Presses the form's buttons by calling their handlers and checks the metafile picture that comes
 * out of it. The expected sizes, font and offsets are measured separately on the screen, and the
 * fixture presses the first button before each of its tests. The picture is then examined in three
 * ways: by its header, by listing its records, and by playing it into a bitmap and looking for
 * ink. The last test builds its own form, because it has to see the view before there is a picture
 * as well as after.
 */
#include "QuillmarkUnit.h"

#include "vcl/TApplication.h"
#include "vcl/TMetafile.h"

#include "windows/ControlWindow.h"
#include "win32/codepage.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// The text and font of "作成", measured on the screen directly, as the design's recording
// measures them through its reference device.
struct Expected {
    SIZE extent {};
    TEXTMETRICW metrics {};
    LOGFONTW font {};
    SIZE devicePixels {};
    SIZE deviceMillimetres {};
    int pixelsPerInch { 0 };
    // The text in the font with the explicit width, which the picture draws it in.
    SIZE drawnExtent {};
};

// Repeats the measurements with plain GDI calls: first the text in the 20 point font, then in the
// same font with an explicit width. Only the font record itself comes from TFont.
Expected measure()
{
    Expected expected;
    HDC screen = GetDC(nullptr);
    TFont font;
    font.SetSize(20);
    expected.font = font.Record();
    HFONT handle = CreateFontIndirectW(&expected.font);
    HGDIOBJ old = SelectObject(screen, handle);
    GetTextExtentPoint32W(screen, u"談話室", 3, &expected.extent);
    GetTextMetricsW(screen, &expected.metrics);
    LOGFONTW narrowed = expected.font;
    // Scales the average character width by the ratio of the requested height to the font's full
    // cell height, in integers that truncate. With lfHeight -27, an average width of 16 and
    // tmHeight 36, it is 27 * 16 / 36 = 12.
    narrowed.lfWidth = -narrowed.lfHeight * expected.metrics.tmAveCharWidth / expected.metrics.tmHeight;
    HFONT narrowHandle = CreateFontIndirectW(&narrowed);
    SelectObject(screen, narrowHandle);
    GetTextExtentPoint32W(screen, u"談話室", 3, &expected.drawnExtent);
    // A font must not be deleted while it is selected, so the original one goes back into the
    // context first.
    SelectObject(screen, old);
    DeleteObject(handle);
    DeleteObject(narrowHandle);
    expected.devicePixels = { GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES) };
    expected.deviceMillimetres = { GetDeviceCaps(screen, HORZSIZE), GetDeviceCaps(screen, VERTSIZE) };
    expected.pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return expected;
}

// What collect() gathers, each list in the order of the records. A text and its origin are added
// together, so equal indexes belong to each other; back() is the last value set.
struct Recorded {
    std::vector<DWORD> types;
    std::vector<LOGFONTW> fonts;
    std::vector<DWORD> backgroundModes;
    std::vector<COLORREF> textColours;
    std::vector<std::u16string> texts;
    std::vector<POINTL> textOrigins;
};

// Called by EnumEnhMetaFile for each record; data carries the address of the Recorded to fill. The
// type of the record decides which structure it may be read as.
int CALLBACK collect(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    auto& recorded = *reinterpret_cast<Recorded*>(data);
    recorded.types.push_back(record->iType);
    switch (record->iType) {
    case EMR_EXTCREATEFONTINDIRECTW:
        recorded.fonts.push_back(reinterpret_cast<const EMREXTCREATEFONTINDIRECTW*>(record)->elfw.elfLogFont);
        break;
    case EMR_SETBKMODE:
        recorded.backgroundModes.push_back(reinterpret_cast<const EMRSETBKMODE*>(record)->iMode);
        break;
    case EMR_SETTEXTCOLOR:
        recorded.textColours.push_back(reinterpret_cast<const EMRSETTEXTCOLOR*>(record)->crColor);
        break;
    case EMR_EXTTEXTOUTW: {
        const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        // offString counts bytes from the start of the record, so it is added to a byte pointer
        // before the cast to characters.
        const auto* units = reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(record) + text->emrtext.offString);
        recorded.texts.emplace_back(units, text->emrtext.nChars);
        recorded.textOrigins.push_back(text->emrtext.ptlReference);
        break;
    }
    default:
        break;
    }
    // Zero would end the enumeration early and lose the records that follow.
    return 1;
}

// Rows of a picture played into a white bitmap of the given size that hold any ink.
struct Ink {
    // -1 means no ink was found. The bounds are inclusive, so rows 3 to 10 make a height of 10 - 3
    // + 1 = 8.
    int top { -1 };
    int bottom { -1 };
    int left { -1 };
    int right { -1 };
};

// Plays the metafile over the whole of a bitmap whose pixels can be read from memory, then scans
// them for anything that is not white.
Ink inkOf(HENHMETAFILE metafile, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory. With 32 bits per pixel the rows need no
    // padding, so pixel (x, y) is at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all { 0, 0, width, height };
    // A new bitmap section starts as zeros, which is black; without the white fill every untouched
    // pixel would count as ink.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, metafile, &all);
    // GDI may hold drawing calls back in a batch; they must be finished before the memory is read
    // directly.
    GdiFlush();
    Ink ink;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mask drops the top byte, which carries no colour. Any other shade than pure
            // white counts, including the grey edges of smoothed text.
            if ((pixels[y * width + x] & 0xFFFFFF) == 0xFFFFFF)
                continue;
            if (ink.top < 0)
                ink.top = y;
            // Rows are scanned downwards, so the first with ink stays the top and the latest is
            // the bottom. Columns restart in each row, so left and right need a real minimum and
            // maximum.
            ink.bottom = y;
            if (ink.left < 0 || x < ink.left)
                ink.left = x;
            ink.right = std::max(ink.right, x);
        }
    }
    // The bitmap is deselected before it is deleted, and its pixels must not be read after that.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return ink;
}

class QuillmarkPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form = std::make_unique<TForm1>(Application);
        m_form->Button1Click(m_form->Button1);
        // The cast gives null when there is no graphic or one of another kind. A failed assertion
        // in SetUp keeps the test body from running, so the tests use m_metafile without checking
        // it.
        m_metafile = dynamic_cast<TMetafile*>(m_form->Image1->Picture()->Graphic());
        ASSERT_NE(m_metafile, nullptr);
        ASSERT_NE(m_metafile->Handle(), nullptr);
    }

    std::unique_ptr<TForm1> m_form;
    // Not owned here: it points at the graphic of Image1's picture and is usable only as long as
    // the picture keeps that object.
    TMetafile* m_metafile { nullptr };
    // Measured anew for each test while the fixture is constructed, which is before SetUp creates
    // the form.
    const Expected m_expected { measure() };
};

}

TEST_F(QuillmarkPicture, TheFrameIsTheTextsExtentInHundredthsOfAMillimetreThroughTheScreen)
{
    ENHMETAHEADER header {};
    ASSERT_NE(GetEnhMetaFileHeader(m_metafile->Handle(), sizeof header, &header), 0u);
    EXPECT_EQ(header.szlDevice.cx, m_expected.devicePixels.cx);
    EXPECT_EQ(header.szlDevice.cy, m_expected.devicePixels.cy);
    EXPECT_EQ(header.szlMillimeters.cx, m_expected.deviceMillimetres.cx);
    EXPECT_EQ(header.szlMillimeters.cy, m_expected.deviceMillimetres.cy);
    EXPECT_EQ(header.nDescription, 0u);

    const SIZE& extent = m_expected.extent;
    const auto hundredths = [](LONG pixels, LONG devicePixels, LONG millimetres) {
        // Adding half the divisor, with everything doubled, rounds to the nearest integer, halves
        // upwards. 84 pixels on a device of 1024 pixels and 271 mm give (4552800 + 1024) / 2048 =
        // 2223. The 64-bit product cannot overflow a LONG.
        return LONG((std::int64_t(pixels) * millimetres * 100 * 2 + devicePixels) / (2 * devicePixels));
    };
    EXPECT_EQ(header.rclFrame.left, 0);
    EXPECT_EQ(header.rclFrame.top, 0);
    EXPECT_EQ(header.rclFrame.right, hundredths(extent.cx, header.szlDevice.cx, header.szlMillimeters.cx));
    EXPECT_EQ(header.rclFrame.bottom, hundredths(extent.cy, header.szlDevice.cy, header.szlMillimeters.cy));

    EXPECT_EQ(m_metafile->Width(), extent.cx);
    EXPECT_EQ(m_metafile->Height(), extent.cy);
    EXPECT_EQ(m_form->Image1->Left(), 0);
    EXPECT_EQ(m_form->Image1->Top(), 0);
    EXPECT_EQ(m_form->Image1->Width(), extent.cx);
    EXPECT_EQ(m_form->Image1->Height(), extent.cy);
}

TEST_F(QuillmarkPicture, RecordsTheFontWithItsExplicitWidthATransparentBackgroundAndTheCentredText)
{
    Recorded recorded;
    RECT frame { 0, 0, m_expected.extent.cx, m_expected.extent.cy };
    // Without a device context nothing is drawn; the records are only handed to collect().
    ASSERT_TRUE(EnumEnhMetaFile(nullptr, m_metafile->Handle(), collect, &recorded, &frame));
    ASSERT_FALSE(recorded.types.empty());
    EXPECT_EQ(recorded.types.front(), DWORD(EMR_HEADER));
    EXPECT_EQ(recorded.types.back(), DWORD(EMR_EOF));

    // Measuring for the width selects the caller's font first; the text is drawn in the
    // font made with the computed width, created after it.
    ASSERT_EQ(recorded.fonts.size(), 2u);
    EXPECT_EQ(recorded.fonts.front().lfWidth, 0);
    const LOGFONTW& font = recorded.fonts.back();
    // Points to pixels: at 96 per inch 20 points are 26.67, rounded to 27. The minus sign asks for
    // character height rather than cell height.
    EXPECT_EQ(font.lfHeight, -MulDiv(20, m_expected.pixelsPerInch, 72));
    EXPECT_EQ(font.lfWidth, -m_expected.font.lfHeight * m_expected.metrics.tmAveCharWidth / m_expected.metrics.tmHeight);
    EXPECT_NE(font.lfWidth, 0);
    EXPECT_EQ(std::u16string(win32::Utf16(font.lfFaceName)), std::u16string(win32::Utf16(m_expected.font.lfFaceName)));
    // Distance from the end to the last record of a type, so a greater value means earlier in the
    // picture. If the list ends with font, text, EMR_EOF, the font is at 2 and the text at 1. A
    // type that does not occur gives the size of the list.
    const auto position = [&](DWORD type) {
        return std::find(recorded.types.rbegin(), recorded.types.rend(), type) - recorded.types.rbegin();
    };
    EXPECT_GT(position(EMR_EXTCREATEFONTINDIRECTW), position(EMR_EXTTEXTOUTW));

    // The solid brush of the measuring request, then the clear one before the text.
    ASSERT_FALSE(recorded.backgroundModes.empty());
    EXPECT_EQ(recorded.backgroundModes.back(), DWORD(TRANSPARENT));
    EXPECT_GT(position(EMR_SETBKMODE), position(EMR_EXTTEXTOUTW));
    ASSERT_FALSE(recorded.textColours.empty());
    EXPECT_EQ(recorded.textColours.back(), GetSysColor(COLOR_WINDOWTEXT));

    ASSERT_EQ(recorded.texts.size(), 1u);
    EXPECT_EQ(recorded.texts.front(), u"談話室");
    // What the view is named by for assistive technology: the text its picture draws.
    EXPECT_EQ(m_metafile->Text(), u"談話室");
    EXPECT_EQ(m_form->Image1->AccessibleName(), u"談話室");
    // Measured in the caller's font, drawn in the narrower one: centred in the frame.
    EXPECT_EQ(recorded.textOrigins.front().x, (m_expected.extent.cx - m_expected.drawnExtent.cx) / 2);
    EXPECT_EQ(recorded.textOrigins.front().y, (m_expected.extent.cy - m_expected.drawnExtent.cy) / 2);
    // With equal widths the offset would be 0 and the check of x above could not tell centred text
    // from text at the left edge.
    EXPECT_LT(m_expected.drawnExtent.cx, m_expected.extent.cx);
}

TEST_F(QuillmarkPicture, ReplayedStretchedTheInkGrowsWithTheHeight)
{
    const SIZE& extent = m_expected.extent;
    const Ink own = inkOf(m_metafile->Handle(), extent.cx, extent.cy);
    ASSERT_GE(own.top, 0) << "no ink at the picture's own size";
    EXPECT_GE(own.left, 0);
    EXPECT_LT(own.right, extent.cx);

    m_form->Button2Click(m_form->Button2);
    EXPECT_EQ(m_form->Image1->Width(), 230);
    EXPECT_EQ(m_form->Image1->Height(), 130);
    // The same object is still shown, so m_metafile remains valid and the larger ink below comes
    // from replaying the same recording.
    EXPECT_EQ(m_form->Image1->Picture()->Graphic(), m_metafile);

    const Ink stretched = inkOf(m_metafile->Handle(), 230, 130);
    ASSERT_GE(stretched.top, 0) << "no ink stretched";
    const double scale = 130.0 / extent.cy;
    const double ownHeight = own.bottom - own.top + 1;
    const double stretchedHeight = stretched.bottom - stretched.top + 1;
    // With an extent 36 pixels high the scale is 130 / 36 = 3.61 and the tolerance 0.72. Ink is
    // counted in whole pixels, so the ratio cannot be exact.
    EXPECT_NEAR(stretchedHeight / ownHeight, scale, scale * 0.2);
    std::printf("ink %d x %d at %ld x %ld; %d x %d stretched to 230 x 130\n", own.right - own.left + 1,
        own.bottom - own.top + 1, long(extent.cx), long(extent.cy), stretched.right - stretched.left + 1,
        stretched.bottom - stretched.top + 1);
    // The text stays centred: its ink is as far from the top as from the bottom, give or take.
    EXPECT_NEAR(stretched.top, 129 - stretched.bottom, 130 * 0.2);
}

// What assistive technology reads of the view through the system's accessibility (MSAA): its
// window's standard accessible object, named by the text of the picture, or "画像なし" before
// there is one.
TEST(QuillmarkAccessibility, TheViewIsNamedByTheTextOfItsPicture)
{
    // SUCCEEDED also accepts S_FALSE, the answer when COM is already initialised on this thread;
    // that too needs the matching CoUninitialize at the end.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Returns name and role. The starting values tell a window that gives neither from one with an
    // empty name.
    const auto read = [](HWND window) {
        std::pair<std::u16string, long> seen { u"(none)", -1 };
        IAccessible* accessible = nullptr;
        if (FAILED(AccessibleObjectFromWindow(window, DWORD(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&accessible))))
            return seen;
        // CHILDID_SELF asks about the object itself and not one of its children.
        VARIANT self {};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        // The call can succeed and still deliver no name, hence the second condition. A name that
        // is delivered belongs to the caller, who frees it.
        if (SUCCEEDED(accessible->get_accName(self, &name)) && name) {
            seen.first.assign(reinterpret_cast<const char16_t*>(name), SysStringLen(name));
            SysFreeString(name);
        }
        VARIANT role {};
        if (SUCCEEDED(accessible->get_accRole(self, &role)) && role.vt == VT_I4)
            seen.second = role.lVal;
        accessible->Release();
        std::printf("accessible name \"%s\", role 0x%lx\n", win32::ToUtf8(seen.first).c_str(), seen.second);
        return seen;
    };
    {
        // The inner block destroys the form and its window before COM is shut down.
        TForm1 form(Application);
        const HWND view = HandleOf(*form.Image1);
        ASSERT_NE(view, nullptr);
        wchar_t className[32] {};
        GetClassNameW(view, className, 32);
        EXPECT_EQ(std::wstring(className), L"Static");
        EXPECT_EQ(read(view).first, u"画像なし");
        form.Button1Click(form.Button1);
        wchar_t text[32] {};
        GetWindowTextW(view, text, 32);
        // The window text is checked on its own because the standard accessible object of a Static
        // window takes its name from there.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), u"談話室");
        const auto [name, role] = read(view);
        EXPECT_EQ(name, u"談話室");
        EXPECT_NE(role, -1) << "no role";
    }
    CoUninitialize();
}
