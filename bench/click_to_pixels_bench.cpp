// Click to pixels on a real screen: Quillmark as a real process on the X display that DISPLAY
// names, its buttons pressed through the XTest extension (as xdotool does), and the screen read
// back from outside until the click's effect is there (x_screen.h). A first run of each click,
// left a moment to settle, shows which pixels the click changes and to what. Prints rows for
// table.sh (table_row.h).
//
//   click_to_pixels_bench PAIRS QUILLMARK
#include "stamp.h"
#include "table_row.h"
#include "fake_input.h"
#include "x_screen.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The share of the pixels that a click changes that must show their new colour.
constexpr double changedShare = 0.98;
constexpr int settleMs = 300;
constexpr int hoverMs = 100;
constexpr int clickTimeoutMs = 5'000;

// Centres of the buttons in the client area, as the form description places them.
struct ClientPoint {
    int x;
    int y;
};
constexpr ClientPoint makeButton { 161 + 75 / 2, 8 + 25 / 2 };
constexpr ClientPoint enlargeButton { 161 + 75 / 2, 40 + 25 / 2 };

double Milliseconds(std::int64_t nanoseconds) { return double(nanoseconds) / 1e6; }

// What one click changes: the pixels that differ before and after it, and their new colours.
struct Change {
    ClientPoint button;
    std::vector<std::uint32_t> before;
    std::vector<std::size_t> changed;
    std::vector<std::uint32_t> after;
    std::vector<double> times;
};

double ShareAsIn(const std::vector<std::uint32_t>& pixels, const std::vector<std::size_t>& where,
    const std::vector<std::uint32_t>& reference)
{
    if (pixels.size() != reference.size() || where.empty())
        return 0;
    std::size_t same = 0;
    for (std::size_t i : where)
        same += pixels[i] == reference[i];
    return double(same) / double(where.size());
}

class Session {
public:
    Session(ScreenReader& screen, const std::string& program)
        : m_screen(screen)
        , m_input(screen.Connection())
        , m_pid(Launch(program))
    {
        std::optional<XRectangle> area;
        for (int waited = 0; waited < 10'000 && !area; waited += 10) {
            SleepMs(10);
            if (const std::optional<Window> window = screen.WindowOf(m_pid))
                area = screen.ClientArea(*window);
        }
        if (!area) {
            Stop(m_screen, m_pid);
            throw std::runtime_error("Quillmark showed no window within 10 s");
        }
        m_area = *area;
        SleepMs(1'000);
    }
    ~Session() { Stop(m_screen, m_pid); }

    void PointAt(const ClientPoint& button)
    {
        m_input.MoveTo(m_area.x + button.x, m_area.y + button.y);
        SleepMs(hoverMs);
    }

    // Clicks with the pointer already on the button, then lets the window settle.
    void ClickAndSettle()
    {
        m_input.Click();
        SleepMs(settleMs);
    }

    Change Learn(const ClientPoint& button)
    {
        Change change;
        change.button = button;
        PointAt(button);
        SleepMs(settleMs);
        change.before = Pixels();
        ClickAndSettle();
        change.after = Pixels();
        for (std::size_t i = 0; i < change.before.size() && i < change.after.size(); ++i) {
            if (change.before[i] != change.after[i])
                change.changed.push_back(i);
        }
        if (change.changed.empty())
            throw std::runtime_error("a click on a button of Quillmark changed nothing on screen");
        std::fprintf(stderr, "click_to_pixels_bench: the click at %d,%d changes %zu of %zu pixels\n", button.x, button.y,
            change.changed.size(), change.after.size());
        return change;
    }

    void Measure(Change& change)
    {
        PointAt(change.button);
        if (ShareAsIn(Pixels(), change.changed, change.before) < changedShare)
            throw std::runtime_error("Quillmark's window does not show what it showed before this click");
        const std::int64_t clicked = MonotonicNanoseconds();
        m_input.Click();
        for (;;) {
            const std::vector<std::uint32_t> now = Pixels();
            const std::int64_t seen = MonotonicNanoseconds();
            if (ShareAsIn(now, change.changed, change.after) >= changedShare) {
                change.times.push_back(Milliseconds(seen - clicked));
                return;
            }
            if (Milliseconds(seen - clicked) > clickTimeoutMs)
                throw std::runtime_error("a click's effect did not reach the screen within 5 s");
            usleep(250);
        }
    }

private:
    std::vector<std::uint32_t> Pixels() { return m_screen.Pixels(m_area); }

    ScreenReader& m_screen;
    FakeInput m_input;
    pid_t m_pid;
    XRectangle m_area {};
};

}

int main(int argc, char** argv)
{
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: click_to_pixels_bench PAIRS QUILLMARK\n");
        return 2;
    }
    const int pairs = std::atoi(argv[1]);
    try {
        ScreenReader screen;
        Session session(screen, argv[2]);
        // From here on each click starts from what the other one left: the steady round of a user.
        session.PointAt(makeButton);
        session.ClickAndSettle();
        Change enlarge = session.Learn(enlargeButton);
        Change make = session.Learn(makeButton);
        for (int i = 0; i < pairs; ++i) {
            session.Measure(enlarge);
            session.Measure(make);
        }
        for (const auto& [measure, change] :
            { std::pair { "Click \"作成\" → its picture on screen (real process, Xvfb + openbox, XTest click)", &make },
                std::pair { "Click \"拡大表示\" → the stretched picture on screen (real process, Xvfb + openbox, XTest click)",
                    &enlarge } }) {
            TableRow row = TimingRow(measure, change->times);
            row.aim = "≤ 16 ms";
            row.verdict = Verdict(Median(change->times) <= 16.0);
            PrintRow(row);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "click_to_pixels_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
