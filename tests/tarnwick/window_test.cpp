/*
 * Checks the look and behaviour of TForm1's window: the properties it has right after
 * construction, and the flags, size and position once it is shown. The first test never shows the
 * form. The other two call Show, then ProcessMessages so that pending events are handled, and look
 * at the Qt widget behind the form.
 */
#include "Unit1.h"

#include "vcl/TApplication.h"

#include "linux/ControlWindow.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

using namespace vcl;

TEST(TarnwickWindow, OneButtonWhereTheDescriptionPutsIt)
{
    TForm1 form(nullptr);
    EXPECT_EQ(form.Caption(), u"Form1");
    EXPECT_EQ(form.ClientWidth(), 244);
    EXPECT_EQ(form.ClientHeight(), 82);
    EXPECT_EQ(QRect(form.Button1->Left(), form.Button1->Top(), form.Button1->Width(), form.Button1->Height()),
        QRect(52, 26, 145, 25));
    EXPECT_EQ(form.Button1->Caption(), u"バッチ処理");
    EXPECT_EQ(form.Color(), clBtnFace);
    EXPECT_EQ(form.Font()->Name(), u"ＭＳ Ｐゴシック");
    EXPECT_EQ(form.Font()->Height(), -12);
    EXPECT_EQ(form.Font()->Charset(), SHIFTJIS_CHARSET);
}

// bsSingle: the window keeps its size, whatever the user or the window manager asks.
TEST(TarnwickWindow, FixedSizeWithTheSystemMenuOnly)
{
    TForm1 form(nullptr);
    form.Show();
    Application->ProcessMessages();
    QWidget* window = vcl::WidgetOf(form);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes are what fixes the window: Qt clamps the resize to 400 by
    // 300 below back to 244 by 82.
    EXPECT_EQ(window->minimumSize(), QSize(244, 82));
    EXPECT_EQ(window->maximumSize(), QSize(244, 82));
    window->resize(400, 300);
    Application->ProcessMessages();
    EXPECT_EQ(window->size(), QSize(244, 82));
}

TEST(TarnwickWindow, FirstShowCentresOnThePrimaryScreen)
{
    TForm1 form(nullptr);
    form.Show();
    Application->ProcessMessages();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = vcl::WidgetOf(form)->frameGeometry();
    // The screen's own left and top count, as the primary screen need not start at 0, 0. With a
    // 1920-pixel screen and a 244-pixel frame the left edge lies at (1920 - 244) / 2 = 838.
    EXPECT_EQ(frame.topLeft(), QPoint(screen.left() + (screen.width() - frame.width()) / 2,
                                   screen.top() + (screen.height() - frame.height()) / 2));
    // Not where the description's Left and Top would have put it.
    EXPECT_NE(frame.topLeft(), QPoint(484, 206));
}
