// Start to the first painted window, and resident memory after it, for real processes on the X
// display that DISPLAY names (table.sh starts a virtual one with a window manager). Watches
// from outside, as a user would see it (x_screen.h): a program's window counts as painted once
// its client area reads back from the X server as the program finally draws it (the first run of each program, left alone for a moment,
// gives that picture). Prints rows for table.sh (table_row.h).
//
//   first_paint_bench RUNS FLOOR_NAME=PROGRAM NAME=PROGRAM...
//
// With FIRST_PAINT_PICTURES set to a folder, the final pictures are saved there as NAME.ppm.
// The first program is the floor that the others are compared with; the programs take turns,
// so that a slow moment of the machine falls on all of them.
#include "process_usage.h"
#include "stamp.h"
#include "table_row.h"
#include "x_screen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The share of a client area's pixels that must read back as in the final picture. A focus
// frame or a hover effect drawn a moment later may differ in a few pixels.
constexpr double paintedShare = 0.98;
constexpr int startTimeoutMs = 10'000;
constexpr int settleMs = 1'000;
constexpr int residentAfterMs = 200;

struct Program {
    std::string name;
    std::string path;
    XRectangle area {};
    std::vector<std::uint32_t> finalPicture;
    std::vector<double> viewableMs;
    std::vector<double> startMs;
    int movedAfterAppearing { 0 };
    std::vector<double> cpuMs;
    std::vector<double> residentKiB;
};

double Milliseconds(std::int64_t nanoseconds) { return double(nanoseconds) / 1e6; }

// CPU time of all the process's threads so far, from the scheduler's own accounting (ns).
double CpuMs(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu)
            total += double(onCpu) / 1e6;
    }
    return total;
}

// For a look at what the runs are compared with.
void SavePicture(const std::string& file, const Program& program)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out)
        throw std::runtime_error("cannot write " + file);
    std::fprintf(out, "P6\n%d %d\n255\n", program.area.width, program.area.height);
    for (std::uint32_t pixel : program.finalPicture) {
        const unsigned char rgb[] = { static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
            static_cast<unsigned char>(pixel) };
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

// Starts the program, leaves it a moment, and keeps where its client area lies on the screen
// and what it shows there as the final picture.
void LearnFinalPicture(ScreenReader& screen, Program& program)
{
    const pid_t pid = Launch(program.path);
    std::optional<XRectangle> area;
    for (int waited = 0; waited < startTimeoutMs && !area; waited += 10) {
        SleepMs(10);
        if (const std::optional<Window> window = screen.WindowOf(pid))
            area = screen.ClientArea(*window);
    }
    if (!area) {
        Stop(screen, pid);
        throw std::runtime_error(program.name + " showed no window within 10 s");
    }
    SleepMs(settleMs);
    program.area = *area;
    program.finalPicture = screen.Pixels(program.area);
    Stop(screen, pid);
    if (const char* folder = std::getenv("FIRST_PAINT_PICTURES"))
        SavePicture(std::string(folder) + "/" + program.name + ".ppm", program);
    std::size_t unpaintedPixels = 0;
    for (std::uint32_t pixel : program.finalPicture)
        unpaintedPixels += pixel == unpainted;
    if (program.finalPicture.empty() || unpaintedPixels == program.finalPicture.size())
        throw std::runtime_error(program.name + "'s window never painted");
}

// From the spawn to the moment the window is viewable (mapped, the window manager listing it)
// and to the moment the screen shows the final picture where the window goes; whether the
// client area first seen lay elsewhere than where it ends.
void MeasureStart(ScreenReader& screen, Program& program)
{
    const std::int64_t started = MonotonicNanoseconds();
    const pid_t pid = Launch(program.path);
    std::int64_t viewable = 0;
    std::int64_t painted = 0;
    std::optional<XRectangle> firstArea;
    while (!painted) {
        if (Milliseconds(MonotonicNanoseconds() - started) > startTimeoutMs) {
            Stop(screen, pid);
            throw std::runtime_error(program.name + " did not paint its window where it did before within 10 s");
        }
        if (!viewable) {
            if (const std::optional<Window> window = screen.WindowOf(pid)) {
                if ((firstArea = screen.ClientArea(*window)))
                    viewable = MonotonicNanoseconds();
            }
        }
        if (viewable && Agreement(screen.Pixels(program.area), program.finalPicture) >= paintedShare)
            painted = MonotonicNanoseconds();
        else
            usleep(250);
    }
    program.viewableMs.push_back(Milliseconds(viewable - started));
    program.startMs.push_back(Milliseconds(painted - started));
    program.movedAfterAppearing += firstArea->x != program.area.x || firstArea->y != program.area.y;
    program.cpuMs.push_back(CpuMs(pid));
    SleepMs(residentAfterMs);
    program.residentKiB.push_back(double(ResidentKiB("/proc/" + std::to_string(pid) + "/status")));
    Stop(screen, pid);
}

// A row of one measure for a program, against the floor where it is not the floor itself.
TableRow Compared(const std::string& measure, const Program& program, const Program& floor,
    const std::vector<double> Program::*figures, double aim)
{
    TableRow row = TimingRow(measure, program.*figures);
    if (&program != &floor) {
        const double ratio = Median(program.*figures) / Median(floor.*figures);
        row.floor = Format(Median(floor.*figures), "ms");
        row.ratio = FormatRatio(ratio);
        row.aim = "≤ " + FormatRatio(aim) + " floor";
        row.verdict = Verdict(ratio <= aim);
    }
    return row;
}

}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: first_paint_bench RUNS FLOOR_NAME=PROGRAM NAME=PROGRAM...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Program> programs;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto equals = argument.find('=');
        if (equals == std::string::npos || runs < 1) {
            std::fprintf(stderr, "first_paint_bench: expected NAME=PROGRAM, not %s\n", argv[i]);
            return 2;
        }
        Program program;
        program.name = argument.substr(0, equals);
        program.path = argument.substr(equals + 1);
        programs.push_back(std::move(program));
    }
    try {
        ScreenReader screen;
        for (auto& program : programs)
            LearnFinalPicture(screen, program);
        for (int run = 0; run < runs; ++run) {
            for (std::size_t turn = 0; turn < programs.size(); ++turn)
                MeasureStart(screen, programs[(turn + std::size_t(run)) % programs.size()]);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "first_paint_bench: %s\n", error.what());
        return 1;
    }

    const Program& floor = programs.front();
    const std::string where = " (real process, Xvfb + openbox)";
    for (const Program& program : programs)
        PrintRow(Compared("Start → window viewable (mapped): " + program.name + where, program, floor, &Program::viewableMs, 1.05));
    for (const Program& program : programs)
        PrintRow(Compared("Start → window painted: " + program.name + where, program, floor, &Program::startMs, 1.05));
    for (const Program& program : programs) {
        TableRow moved;
        moved.measure = "The window moved after it appeared (client area first seen elsewhere than at the end): " + program.name;
        moved.runs = std::to_string(program.startMs.size());
        moved.median = std::to_string(program.movedAfterAppearing) + " of " + std::to_string(program.startMs.size());
        moved.aim = "appears where it stays (0)";
        moved.verdict = Verdict(program.movedAfterAppearing == 0);
        PrintRow(moved);
    }
    for (const Program& program : programs)
        PrintRow(Compared("… its CPU time until painted (all threads): " + program.name, program, floor, &Program::cpuMs, 1.2));
    for (const Program& program : programs) {
        TableRow resident;
        resident.measure = "Resident memory (VmRSS) " + std::to_string(residentAfterMs) + " ms after the first paint: " + program.name;
        resident.runs = std::to_string(program.residentKiB.size());
        resident.median = Format(Median(program.residentKiB) / 1024, "MiB", 1);
        resident.range = FormatRange(std::vector<double>(program.residentKiB.begin(), program.residentKiB.end()), "KiB", 0);
        if (&program != &floor) {
            const double ratio = Median(program.residentKiB) / Median(floor.residentKiB);
            resident.floor = Format(Median(floor.residentKiB) / 1024, "MiB", 1);
            resident.ratio = FormatRatio(ratio);
            resident.aim = "≤ 1.2× floor";
            resident.verdict = Verdict(ratio <= 1.2);
        }
        PrintRow(resident);
    }
    return 0;
}
