// Quillmark's buttons, in this process on Qt's offscreen platform: from a click to the new
// pixels of the image view on the screen, and what 10,000 "作成" clicks leave behind. Prints
// rows for table.sh (table_row.h).
#include "QuillmarkUnit.h"

#include "screen_update.h"
#include "soak.h"
#include "stamp.h"
#include "table_row.h"

#include "vcl/TApplication.h"

#include "linux/ControlWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int warmUpPairs = 20;
constexpr int timedPairs = 200;
constexpr int soakClicks = 10'000;
constexpr int soakWarmUpClicks = 500;

// Clicks the button and dispatches messages until the image view's new pixels are on the
// screen; the milliseconds that took.
double ClickToScreen(vcl::TButton* button, ScreenUpdateWatcher& screen)
{
    screen.Rearm();
    const std::int64_t clicked = MonotonicNanoseconds();
    button->Click();
    const QDeadlineTimer deadline(2000);
    while (!screen.ShownAt()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the image view did not repaint after a click on " + std::to_string(button->Left()));
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return double(screen.ShownAt() - clicked) / 1e6;
}

void MeasureClicks(ScreenUpdateWatcher& screen)
{
    std::vector<double> make;
    std::vector<double> enlarge;
    // Each pair starts from the picture at its own size, as after a first "作成".
    for (int i = 0; i < warmUpPairs + timedPairs; ++i) {
        const double made = ClickToScreen(Form1->Button1, screen);
        const double enlarged = ClickToScreen(Form1->Button2, screen);
        if (i < warmUpPairs)
            continue;
        make.push_back(made);
        enlarge.push_back(enlarged);
    }
    for (auto [measure, times] : { std::pair { "Click \"作成\" → its picture on screen (offscreen, in process)", &make },
             std::pair { "Click \"拡大表示\" → the stretched picture on screen (offscreen, in process)", &enlarge } }) {
        TableRow row = TimingRow(measure, *times);
        row.aim = "≤ 16 ms";
        row.verdict = Verdict(Median(*times) <= 16.0);
        PrintRow(row);
    }
}

void Click(vcl::TButton* button)
{
    button->Click();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MeasureSoak()
{
    // The allocator's per-thread caches keep freed blocks counted as in use; the heap figure
    // is exact only without them (table.sh sets GLIBC_TUNABLES=glibc.malloc.tcache_count=0).
    for (int i = 0; i < soakWarmUpClicks; ++i)
        Click(Form1->Button1);
    const Holdings before = CurrentHoldings();
    for (int i = 0; i < soakClicks / 2; ++i)
        Click(Form1->Button1);
    const Holdings middle = CurrentHoldings();
    for (int i = soakClicks / 2; i < soakClicks; ++i)
        Click(Form1->Button1);
    const Holdings after = CurrentHoldings();
    PrintSoakRows("10,000 \"作成\" clicks, each painted", before, middle, after);
}

}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "timing" && mode != "soak") {
        std::fprintf(stderr, "usage: quillmark_screen_bench timing|soak\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    if (!Form1)
        return 1;
    int result = 0;
    try {
        Form1->Show();
        ScreenUpdateWatcher screen(vcl::WidgetOf(*Form1->Image1));
        const QDeadlineTimer deadline(2000);
        while (!screen.ShownAt() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (mode == "timing")
            MeasureClicks(screen);
        else
            MeasureSoak();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillmark_screen_bench: %s\n", error.what());
        result = 1;
    }
    vcl::Application->Finalize();
    return result;
}
