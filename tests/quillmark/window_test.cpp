/*
 * Checks the Quillmark form's design values and then the live window behind it. The form tests
 * each build their own TForm1, read control properties, and go through vcl::WidgetOf to the
 * toolkit widget for what is settled there, such as visibility, window flags, the font in use and
 * the frame. Checks after a resize or on the first position run Application->ProcessMessages
 * first, so that pending events have taken effect. The last test needs no window and feeds plain
 * rectangles to TForm::CenteredPosition.
 */
#include "QuillmarkUnit.h"

#include "vcl/TApplication.h"

#include "linux/ControlWindow.h"

#include "win32/qt.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

QRect bounds(const TControl* control) { return QRect(control->Left(), control->Top(), control->Width(), control->Height()); }

}

TEST(QuillmarkWindow, ControlsStandWhereTheDescriptionPutsThem)
{
    TForm1 form(nullptr);
    EXPECT_EQ(form.Caption(), u"Form1");
    EXPECT_EQ(form.ClientWidth(), 242);
    EXPECT_EQ(form.ClientHeight(), 139);
    EXPECT_EQ(bounds(form.Image1), QRect(24, 16, 105, 77));
    EXPECT_TRUE(form.Image1->Stretch());
    EXPECT_TRUE(form.Image1->Transparent());
    EXPECT_EQ(form.Image1->Picture()->Graphic(), nullptr);
    EXPECT_EQ(bounds(form.Button1), QRect(161, 8, 75, 25));
    EXPECT_EQ(bounds(form.Button2), QRect(161, 40, 75, 25));
    EXPECT_EQ(form.Button1->Caption(), u"作成");
    EXPECT_EQ(form.Button2->Caption(), u"拡大表示");
    // Tab order: Button2 must follow Button1 directly in the focus chain, with no other widget
    // between them.
    EXPECT_EQ(vcl::WidgetOf(*form.Button1)->nextInFocusChain(), vcl::WidgetOf(*form.Button2));
    EXPECT_EQ(form.Color(), clBtnFace);
    // The buttons are shown, and named for assistive technology, with the window.
    form.Show();
    EXPECT_TRUE(vcl::WidgetOf(*form.Button1)->isVisible());
    EXPECT_EQ(vcl::WidgetOf(*form.Button1)->accessibleName(), QStringLiteral("作成"));
}

// A window shown by the toolkit itself, not through the form, brings its buttons and their
// captions along all the same.
TEST(QuillmarkWindow, ButtonsComeWithAWindowShownByTheToolkit)
{
    TForm1 form(nullptr);
    vcl::WidgetOf(form)->show();
    for (TButton* button : { form.Button1, form.Button2 }) {
        const QString caption = win32::ToQString(button->Caption());
        EXPECT_TRUE(vcl::WidgetOf(*button)->isVisible()) << qPrintable(caption);
        // The cast is unchecked, so it relies on a TButton being backed by a QPushButton.
        EXPECT_EQ(static_cast<QPushButton*>(vcl::WidgetOf(*button))->text(), caption);
    }
}

TEST(QuillmarkWindow, FormFontIsAJapaneseGothicTwelvePixelsHigh)
{
    TForm1 form(nullptr);
    EXPECT_EQ(form.Font()->Name(), u"ＭＳ Ｐゴシック");
    // A negative height means the character height without internal leading, so -12 must come out
    // as the pixel size 12 below.
    EXPECT_EQ(form.Font()->Height(), -12);
    EXPECT_EQ(form.Font()->Charset(), SHIFTJIS_CHARSET);
    // The window takes its font when it is shown, before its first paint.
    form.Show();
    // QFontInfo reports the font actually matched, not the one asked for, so the test needs
    // IPAPGothic installed.
    const QFontInfo drawn(vcl::WidgetOf(*form.Button1)->font());
    EXPECT_EQ(drawn.family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(drawn.pixelSize(), 12);
}

TEST(QuillmarkWindow, SystemMenuOnlyAndSizeable)
{
    TForm1 form(nullptr);
    const Qt::WindowFlags flags = vcl::WidgetOf(form)->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // No size limits: a window of fixed size would have equal minimum and maximum sizes.
    EXPECT_EQ(vcl::WidgetOf(form)->minimumSize(), QSize(0, 0));
    EXPECT_EQ(vcl::WidgetOf(form)->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST(QuillmarkWindow, ResizingKeepsTheButtonsAtTheRightEdgeAndTheImageInPlace)
{
    TForm1 form(nullptr);
    form.Show();
    // Wider than the design, narrower, then the design size again, so drift would show. At width
    // 200 the buttons start at 119, over the image that reaches to 129, and it must still not
    // move.
    for (const QSize size : { QSize(400, 300), QSize(200, 120), QSize(242, 139) }) {
        vcl::WidgetOf(form)->resize(size);
        Application->ProcessMessages();
        // 81 is the design distance from a button's left edge to the client's right edge: 242 -
        // 161, a width of 75 and a margin of 6.
        EXPECT_EQ(bounds(form.Button1), QRect(size.width() - 81, 8, 75, 25)) << size.width();
        EXPECT_EQ(bounds(form.Button2), QRect(size.width() - 81, 40, 75, 25)) << size.width();
        EXPECT_EQ(bounds(form.Image1), QRect(24, 16, 105, 77)) << size.width();
    }
}

TEST(QuillmarkWindow, FirstShowCentresOnThePrimaryScreen)
{
    TForm1 form(nullptr);
    form.Show();
    Application->ProcessMessages();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize frame = vcl::WidgetOf(form)->frameGeometry().size();
    EXPECT_EQ(vcl::WidgetOf(form)->frameGeometry().topLeft(),
        QPoint((screen.width() - frame.width()) / 2, (screen.height() - frame.height()) / 2));
}

TEST(CenteredPosition, TruncatesAndKeepsToTheDesktopsTopLeftOnThePrimaryScreenWhereverItIs)
{
    struct Row {
        const char* name;
        RECT screen, desktop;
        SIZE window;
        POINT expected;
    };
    const RECT screen { 0, 0, 1280, 1024 };
    // Expected places are centred on the primary screen, halved toward zero, then raised to the
    // desktop's top left if they fall before it. In the first row (1280 - 244) / 2 = 518. In the
    // third (1280 - 1400) / 2 = -60 becomes 0, while the fourth keeps -60 because its desktop
    // begins at -1280. With width 1283 half of -3 gives -1, where rounding down would give -2.
    const Row rows[] = {
        { "fits", screen, screen, { 244, 164 }, { 518, 430 } },
        { "odd remainder", { 0, 0, 1279, 1023 }, { 0, 0, 1279, 1023 }, { 244, 164 }, { 517, 429 } },
        { "larger than the screen", screen, screen, { 1400, 1100 }, { 0, 0 } },
        { "desktop reaching left and up", screen, { -1280, -200, 1280, 1024 }, { 1400, 1100 }, { -60, -38 } },
        { "one pixel too wide truncates toward zero", screen, { -1280, 0, 1280, 1024 }, { 1283, 164 }, { -1, 430 } },
        { "desktop starting right of the origin", screen, { 100, 50, 1280, 1024 }, { 1200, 1000 }, { 100, 50 } },
        { "primary screen right of another", { 1920, 0, 3200, 1024 }, { 0, 0, 3200, 1080 }, { 244, 164 }, { 2438, 430 } },
        { "primary screen below another", { 0, 1080, 1280, 2104 }, { 0, 0, 1920, 2104 }, { 244, 164 }, { 518, 1510 } },
        { "primary screen left of the origin, larger window", { -1280, 0, 0, 1024 }, { -1280, 0, 1920, 1080 },
            { 1400, 164 }, { -1280, 430 } },
    };
    for (const auto& row : rows) {
        const POINT place = TForm::CenteredPosition(row.screen, row.desktop, row.window);
        EXPECT_EQ(place.x, row.expected.x) << row.name;
        EXPECT_EQ(place.y, row.expected.y) << row.name;
    }
}
