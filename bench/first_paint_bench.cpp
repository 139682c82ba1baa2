// Start to the first painted window, and resident memory after it, for real processes on the X
// display that DISPLAY names (table.sh starts a virtual one with a window manager). Watches
// from outside, as a user would see it: the root window is painted a colour no program uses,
// and a program's window counts as painted once its client area reads back from the X server
// as the program finally draws it (the first run of each program, left alone for a moment,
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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// No program of the project paints this colour; every pixel of it in a client area is
// one the program has not painted yet.
constexpr unsigned long unpainted = 0xFF00FF;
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
    std::vector<double> startMs;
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

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A window may go away between two requests; such errors only mean "not yet" or "no more".
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class ScreenReader {
public:
    ScreenReader()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("cannot open the X display that DISPLAY names");
        XSetErrorHandler(IgnoreXError);
        m_root = DefaultRootWindow(m_display);
        m_clientList = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
        XSetWindowBackground(m_display, m_root, unpainted);
        XClearWindow(m_display, m_root);
        XSync(m_display, False);
    }
    ~ScreenReader() { XCloseDisplay(m_display); }

    // The managed top-level window of the process, once the window manager lists it.
    std::optional<Window> WindowOf(pid_t pid)
    {
        for (Window window : Property(m_root, m_clientList, XA_WINDOW)) {
            const std::vector<unsigned long> owner = Property(window, m_pid, XA_CARDINAL);
            if (!owner.empty() && pid_t(owner.front()) == pid)
                return window;
        }
        return std::nullopt;
    }

    // Where the window's client area lies on the root window, once it is on screen.
    std::optional<XRectangle> ClientArea(Window window)
    {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = None;
        if (!XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return XRectangle { short(x), short(y), static_cast<unsigned short>(attributes.width), static_cast<unsigned short>(attributes.height) };
    }

    // What the screen shows in the area now, whichever window that is.
    std::vector<std::uint32_t> Pixels(const XRectangle& area)
    {
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(m_display, m_root, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        const std::unique_ptr<XImage, void (*)(XImage*)> owned(image, [](XImage* held) { XDestroyImage(held); });
        if (image->bits_per_pixel != 32)
            throw std::runtime_error("the display is not of 32 bits per pixel");
        pixels.resize(std::size_t(area.width) * area.height);
        for (int y = 0; y < area.height; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
            for (int x = 0; x < area.width; ++x)
                pixels[std::size_t(y) * area.width + std::size_t(x)] = line[x] & 0xFFFFFF;
        }
        return pixels;
    }

    bool Gone(pid_t pid) { return !WindowOf(pid); }

private:
    std::vector<unsigned long> Property(Window window, Atom property, Atom type)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(m_display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32) {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                values.assign(items, items + count);
            }
            XFree(data);
        }
        return values;
    }

    Display* m_display;
    Window m_root { 0 };
    Atom m_clientList { None };
    Atom m_pid { None };
};

pid_t Launch(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* arguments[] = { program.data(), nullptr };
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(failed));
    return pid;
}

void Stop(ScreenReader& screen, pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The next start must find the screen as this one did: the window unmanaged, the root repainted.
    for (int i = 0; i < 200 && !screen.Gone(pid); ++i)
        SleepMs(5);
    SleepMs(100);
}

double Agreement(const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>& reference)
{
    if (pixels.size() != reference.size() || pixels.empty())
        return 0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        same += pixels[i] == reference[i];
    return double(same) / double(pixels.size());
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

// From the spawn to the moment the screen shows the final picture where the window goes.
void MeasureStart(ScreenReader& screen, Program& program)
{
    const std::int64_t started = MonotonicNanoseconds();
    const pid_t pid = Launch(program.path);
    std::int64_t painted = 0;
    while (!painted) {
        if (Milliseconds(MonotonicNanoseconds() - started) > startTimeoutMs) {
            Stop(screen, pid);
            throw std::runtime_error(program.name + " did not paint its window where it did before within 10 s");
        }
        if (Agreement(screen.Pixels(program.area), program.finalPicture) >= paintedShare)
            painted = MonotonicNanoseconds();
        else
            usleep(250);
    }
    program.startMs.push_back(Milliseconds(painted - started));
    program.cpuMs.push_back(CpuMs(pid));
    SleepMs(residentAfterMs);
    program.residentKiB.push_back(double(ResidentKiB("/proc/" + std::to_string(pid) + "/status")));
    Stop(screen, pid);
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
    for (const Program& program : programs) {
        TableRow start = TimingRow("Start → first painted window: " + program.name + " (real process, Xvfb + openbox)", program.startMs);
        if (&program != &floor) {
            const double ratio = Median(program.startMs) / Median(floor.startMs);
            start.floor = Format(Median(floor.startMs), "ms");
            start.ratio = FormatRatio(ratio);
            start.aim = "≤ 1.2× floor";
            start.verdict = Verdict(ratio <= 1.2);
        }
        PrintRow(start);
    }
    for (const Program& program : programs) {
        TableRow cpu = TimingRow("… its CPU time until then (all threads): " + program.name, program.cpuMs);
        if (&program != &floor) {
            const double ratio = Median(program.cpuMs) / Median(floor.cpuMs);
            cpu.floor = Format(Median(floor.cpuMs), "ms");
            cpu.ratio = FormatRatio(ratio);
            cpu.aim = "≤ 1.2× floor";
            cpu.verdict = Verdict(ratio <= 1.2);
        }
        PrintRow(cpu);
    }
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
