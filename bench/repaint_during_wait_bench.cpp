// Tarnwick covered and uncovered on a real screen, idle and while its batch command waits for
// its script: Tarnwick as a real process on the X display that DISPLAY names, a window of this
// program mapped over its client area and unmapped again, and the screen read back until the
// area shows Tarnwick's picture again. The script's Quillmark is a stand-in on PATH that
// sleeps until this program ends it, so the command waits as long as the covering goes on.
// Prints rows for table.sh (table_row.h).
//
//   repaint_during_wait_bench TARNWICK SCRATCH_FOLDER
#include "fake_input.h"
#include "stamp.h"
#include "table_row.h"
#include "x_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int cycles = 40;
constexpr double repaintedShare = 0.98;
constexpr int timeoutMs = 5000;
constexpr unsigned long coverColour = 0x00C000;

double Milliseconds(std::int64_t nanoseconds) { return double(nanoseconds) / 1e6; }

// Polls the area until it agrees with the picture; the moment it did, in ns, or 0 on time-out.
std::int64_t WaitForPicture(ScreenReader& screen, const XRectangle& area, const std::vector<std::uint32_t>& picture)
{
    const std::int64_t started = MonotonicNanoseconds();
    while (Milliseconds(MonotonicNanoseconds() - started) < timeoutMs) {
        if (Agreement(screen.Pixels(area), picture) >= repaintedShare)
            return MonotonicNanoseconds();
        usleep(200);
    }
    return 0;
}

// Waits until the area shows the same pixels twice, 300 ms apart, and returns them.
std::vector<std::uint32_t> SettledPicture(ScreenReader& screen, const XRectangle& area)
{
    std::vector<std::uint32_t> before = screen.Pixels(area);
    for (int tries = 0; tries < 30; ++tries) {
        SleepMs(300);
        std::vector<std::uint32_t> now = screen.Pixels(area);
        if (now == before)
            return now;
        before = std::move(now);
    }
    throw std::runtime_error("Tarnwick's window did not settle");
}

// Covers the area with a window of ours, then uncovers it: milliseconds from the unmapping to
// the area showing the picture again.
std::vector<double> CoverAndUncover(ScreenReader& screen, const XRectangle& area, const std::vector<std::uint32_t>& picture)
{
    Display* display = screen.Connection();
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = coverColour;
    const Window cover = XCreateWindow(display, screen.Root(), area.x, area.y, area.width, area.height, 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    const std::vector<std::uint32_t> covered(std::size_t(area.width) * area.height, std::uint32_t(coverColour));
    std::vector<double> times;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        XMapRaised(display, cover);
        XSync(display, False);
        if (!WaitForPicture(screen, area, covered))
            throw std::runtime_error("the cover did not show");
        SleepMs(30 + cycle % 7 * 11);
        const std::int64_t uncovered = MonotonicNanoseconds();
        XUnmapWindow(display, cover);
        XFlush(display);
        const std::int64_t repainted = WaitForPicture(screen, area, picture);
        if (!repainted)
            throw std::runtime_error("Tarnwick did not repaint its uncovered window within 5 s");
        times.push_back(Milliseconds(repainted - uncovered));
    }
    XDestroyWindow(display, cover);
    XSync(display, False);
    return times;
}

double Largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: repaint_during_wait_bench TARNWICK SCRATCH_FOLDER\n");
        return 2;
    }
    const fs::path scratch = argv[2];
    const fs::path standInPid = scratch / "standin.pid";
    pid_t tarnwick = 0;
    try {
        // The stand-in notes its process number, so that the command can be ended at will.
        fs::create_directories(scratch / "tools");
        fs::create_directories(scratch / "current");
        const fs::path standIn = scratch / "tools" / "Quillmark";
        std::ofstream(standIn.string()) << "#!/bin/sh\necho $$ > '" << standInPid.string() << "'\nexec sleep 600\n";
        fs::permissions(standIn, fs::perms::owner_all);
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", ((scratch / "tools").string() + ":" + path).c_str(), 1);
        fs::current_path(scratch / "current");

        ScreenReader screen;
        tarnwick = Launch(argv[1]);
        std::optional<XRectangle> area;
        for (int waited = 0; waited < timeoutMs && !area; waited += 10) {
            SleepMs(10);
            if (const std::optional<Window> window = screen.WindowOf(tarnwick))
                area = screen.ClientArea(*window);
        }
        if (!area)
            throw std::runtime_error("Tarnwick showed no window");
        const std::vector<std::uint32_t> idle = SettledPicture(screen, *area);
        const std::vector<double> idleTimes = CoverAndUncover(screen, *area, idle);

        // "バッチ処理": the button's middle, in client coordinates of the form description.
        FakeInput input(screen.Connection());
        input.MoveTo(area->x + 52 + 145 / 2, area->y + 26 + 25 / 2);
        SleepMs(100);
        input.Click();
        for (int waited = 0; waited < timeoutMs && !fs::exists(standInPid); waited += 10)
            SleepMs(10);
        if (!fs::exists(standInPid))
            throw std::runtime_error("the command did not start the script's Quillmark");
        const std::vector<std::uint32_t> waiting = SettledPicture(screen, *area);
        const std::vector<double> waitingTimes = CoverAndUncover(screen, *area, waiting);
        pid_t standInProcess = 0;
        std::ifstream(standInPid.string()) >> standInProcess;
        if (standInProcess > 0)
            kill(standInProcess, SIGTERM);

        TableRow median = TimingRowAgainst("Tarnwick covered and uncovered while its script runs: uncovered → repainted, median "
                                           "(floor: idle Tarnwick; real process, Xvfb + openbox)",
            waitingTimes, idleTimes);
        median.aim = "≤ 16.7 ms (one frame)";
        median.verdict = Verdict(Median(waitingTimes) <= 16.7);
        PrintRow(median);
        TableRow largest;
        largest.measure = "… the largest of those";
        largest.runs = std::to_string(waitingTimes.size());
        largest.median = Format(Largest(waitingTimes), "ms");
        largest.floor = Format(Largest(idleTimes), "ms");
        largest.ratio = FormatRatio(Largest(waitingTimes) / Largest(idleTimes));
        largest.aim = "≤ 33 ms";
        largest.verdict = Verdict(Largest(waitingTimes) <= 33.0);
        PrintRow(largest);
        SleepMs(300);
        Stop(screen, tarnwick);
        tarnwick = 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "repaint_during_wait_bench: %s\n", error.what());
        pid_t standInProcess = 0;
        std::ifstream(standInPid.string()) >> standInProcess;
        if (standInProcess > 0)
            kill(standInProcess, SIGKILL);
        if (tarnwick > 0) {
            kill(tarnwick, SIGKILL);
            waitpid(tarnwick, nullptr, 0);
        }
        return 1;
    }
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(scratch, ignored);
    return 0;
}
