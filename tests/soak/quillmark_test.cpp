/*
 * Clicks Button1 of one form thousands of times and compares the process's resources before and
 * after. A first click fixes the expected image rectangle, clickCreate repeats the click and
 * checks that rectangle, and a PaintCounter on the image's widget shows that repaints really
 * happened. Both counts are taken while the form and its picture are alive.
 */
#include "QuillmarkUnit.h"
#include "leftovers.h"

#include "vcl/TApplication.h"

#include "linux/ControlWindow.h"

#include <QEvent>
#include <QObject>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace vcl;

namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    long paints { 0 };

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds one for a paint event and zero otherwise; returning false lets the widget still
        // handle the event.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

QRect bounds(const TControl* control) { return QRect(control->Left(), control->Top(), control->Width(), control->Height()); }

// Clicks "作成" and lets the window repaint, so the picture is replayed after every click.
// Each click must leave the picture at the top-left corner at the text's own size.
void clickCreate(TForm1& form, int clicks, const QRect& expected)
{
    for (int i = 0; i < clicks; ++i) {
        form.Button1->Click();
        Application->ProcessMessages();
        if (form.Image1->Picture()->Graphic() == nullptr || bounds(form.Image1) != expected) {
            ADD_FAILURE() << "click " << i << " left the view at " << bounds(form.Image1).x() << ","
                          << bounds(form.Image1).y() << " " << form.Image1->Width() << "x" << form.Image1->Height();
            // Stops at the first bad click, so a lasting fault is reported once rather than
            // thousands of times.
            return;
        }
    }
}

}

TEST(CreateSoak, TenThousandClicksLeaveNothingBehind)
{
    TForm1 form(nullptr);
    form.Show();
    form.Button1->Click();
    const QRect picture = bounds(form.Image1);
    ASSERT_EQ(picture.topLeft(), QPoint(0, 0));
    ASSERT_GT(picture.width(), 0);
    ASSERT_GT(picture.height(), 0);

    // Warms up first, so that what is allocated once and kept is already in the baseline.
    clickCreate(form, 100, picture);
    PaintCounter counter(vcl::WidgetOf(*form.Image1));
    const soak::Leftovers before = soak::Leftovers::Count();
    const auto start = std::chrono::steady_clock::now();
    clickCreate(form, 10000, picture);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const soak::Leftovers after = soak::Leftovers::Count();
    std::cout << "10000 clicks in " << elapsed << " s; resident " << before.residentKiB << " KiB, then "
              << after.residentKiB << " KiB\n";

    EXPECT_GE(counter.paints, 10000);
    // The picture on view holds one recording throughout.
    EXPECT_EQ(after.enhMetafiles, 1);
    // 1024 KiB over 10000 clicks allows about 105 bytes a click.
    soak::ExpectNothingLeftBehind(before, after, 1024);
}
