// Tarnwick's batch command, in this process on the Qt platform the caller names (table.sh: the
// X display, else the offscreen platform): what the command itself
// costs around a script that does nothing, what the wait costs while a process runs, and what
// 500 commands in a row leave behind. Prints rows for table.sh (table_row.h).
//
// The interpreter that the process layer starts from beside this program is timed_interpreter,
// which notes the moments it starts and ends; the script's Quillmark is standin_quillmark, on
// PATH, which ends at once.
#include "Unit1.h"

#include "process_usage.h"
#include "screen_update.h"
#include "soak.h"
#include "stamp.h"
#include "table_row.h"

#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"
#include "vcl/testing.h"

#include "linux/ControlWindow.h"

#include "win32/startup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int warmUpCommands = 3;
constexpr int timedCommands = 30;
constexpr int timedWaits = 3;
constexpr int waitMilliseconds = 2000;
constexpr int shortWaits = 20;
constexpr int soakCommands = 500;
constexpr int soakWarmUpCommands = 3;
// Longer than a slice of the wait (100 ms), so that a slice ends with the process still running
// and the loop dispatches what is pending.
constexpr int lingerMilliseconds = 200;

double Milliseconds(std::int64_t nanoseconds) { return double(nanoseconds) / 1e6; }

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

// Counts the paints of disabled widgets while it lives.
class DisabledPaints : public QObject {
public:
    DisabledPaints() { qApp->installEventFilter(this); }
    ~DisabledPaints() override { qApp->removeEventFilter(this); }

    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !static_cast<QWidget*>(watched)->isEnabled())
            ++m_count;
        return false;
    }

private:
    int m_count { 0 };
};

// The stamps file that the helper processes append to, read and emptied between runs.
class Stamps {
public:
    explicit Stamps(fs::path file)
        : m_file(std::move(file))
    {
        setenv("BENCH_STAMPS", m_file.c_str(), 1);
        Clear();
    }

    void Clear() { std::ofstream(m_file, std::ios::trunc); }

    std::map<std::string, std::vector<std::int64_t>> Read() const
    {
        std::map<std::string, std::vector<std::int64_t>> stamps;
        std::ifstream in(m_file);
        std::string label;
        long long nanoseconds = 0;
        while (in >> label >> nanoseconds)
            stamps[label].push_back(nanoseconds);
        return stamps;
    }

    std::int64_t Only(const std::map<std::string, std::vector<std::int64_t>>& stamps, const std::string& label) const
    {
        const auto found = stamps.find(label);
        Require(found != stamps.end() && found->second.size() == 1, "expected one \"" + label + "\" stamp in " + m_file.string());
        return found->second.front();
    }

private:
    fs::path m_file;
};

// Notes when each message box's pixels reach the screen, then closes it as its OK button would.
class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser() { qApp->installEventFilter(this); }
    ~MessageBoxCloser() override { qApp->removeEventFilter(this); }

    void Rearm() { m_onScreenAt = 0; }
    std::int64_t OnScreenAt() const { return m_onScreenAt; }
    int Closed() const { return m_closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box)
            return false;
        auto* screen = new ScreenUpdateWatcher(box, box);
        // The first screen update after the show carries the box's pixels.
        auto* poll = new QTimer(box);
        poll->setInterval(0);
        connect(poll, &QTimer::timeout, box, [this, box, screen, poll] {
            if (!screen->ShownAt())
                return;
            poll->stop();
            m_onScreenAt = screen->ShownAt();
            ++m_closed;
            box->accept();
        });
        poll->start();
        return false;
    }

private:
    std::int64_t m_onScreenAt { 0 };
    int m_closed { 0 };
};

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Scratch {
    fs::path root;
    fs::path program;
    fs::path tools;
    fs::path current;

    Scratch()
    {
        char pattern[] = "/tmp/tarnwick-bench-XXXXXX";
        Require(mkdtemp(pattern) != nullptr, "cannot make a scratch directory");
        root = pattern;
        program = root / "program";
        tools = root / "tools";
        current = root / "current";
        for (const auto& directory : { program, tools, current })
            fs::create_directories(directory);
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

struct CommandTimes {
    std::vector<double> clickToInterpreter;
    std::vector<double> interpreterRun;
    std::vector<double> interpreterEndToBox;
    std::vector<double> clickToBox;
};

void RunCommands(Stamps& stamps, MessageBoxCloser& closer, int count, CommandTimes* times)
{
    for (int i = 0; i < count; ++i) {
        stamps.Clear();
        closer.Rearm();
        const std::int64_t clicked = MonotonicNanoseconds();
        Form1->Button1->Click();
        Require(closer.OnScreenAt() != 0, "the completion box did not reach the screen");
        if (!times)
            continue;
        const auto seen = stamps.Read();
        const std::int64_t started = stamps.Only(seen, "interpreter-start");
        stamps.Only(seen, "quillmark");
        const std::int64_t ended = stamps.Only(seen, "interpreter-end");
        times->clickToInterpreter.push_back(Milliseconds(started - clicked));
        times->interpreterRun.push_back(Milliseconds(ended - started));
        times->interpreterEndToBox.push_back(Milliseconds(closer.OnScreenAt() - ended));
        times->clickToBox.push_back(Milliseconds(closer.OnScreenAt() - clicked));
    }
}

// The floor of starting a process: posix_spawn of the stand-in to the moment it runs.
std::vector<double> SpawnFloor(Stamps& stamps, int count)
{
    std::vector<double> times;
    std::string program = STANDIN_QUILLMARK;
    char* arguments[] = { program.data(), nullptr };
    for (int i = 0; i < count; ++i) {
        stamps.Clear();
        pid_t child = 0;
        const std::int64_t spawned = MonotonicNanoseconds();
        Require(posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ) == 0, "cannot start the stand-in");
        int status = 0;
        waitpid(child, &status, 0);
        times.push_back(Milliseconds(stamps.Only(stamps.Read(), "quillmark") - spawned));
    }
    return times;
}

// The floor of the box: the same message box, straight through Qt, shown over the same window.
std::vector<double> MessageBoxFloor(MessageBoxCloser& closer, int count)
{
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        closer.Rearm();
        const std::int64_t asked = MonotonicNanoseconds();
        QMessageBox box(vcl::WidgetOf(*Form1));
        box.setWindowModality(Qt::ApplicationModal);
        box.setText(QStringLiteral("終了しました"));
        box.setWindowTitle(QStringLiteral("バッチ処理"));
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        Require(closer.OnScreenAt() != 0, "the floor's box did not reach the screen");
        times.push_back(Milliseconds(closer.OnScreenAt() - asked));
    }
    return times;
}

void MeasureCommand(Stamps& stamps, MessageBoxCloser& closer)
{
    RunCommands(stamps, closer, warmUpCommands, nullptr);
    CommandTimes times;
    RunCommands(stamps, closer, timedCommands, &times);
    const std::vector<double> spawnFloor = SpawnFloor(stamps, timedCommands);
    const std::vector<double> boxFloor = MessageBoxFloor(closer, timedCommands);

    PrintRow(TimingRowAgainst("バッチ処理, do-nothing script: click → interpreter process running (floor: posix_spawn → child running)",
        times.clickToInterpreter, spawnFloor));
    PrintRow(TimingRow("… interpreter process running → ended (timed_interpreter runs batchcmd, which runs the five lines; not Tarnwick's cost)", times.interpreterRun));
    PrintRow(TimingRowAgainst("… interpreter ended → box \"終了しました\" on screen (floor: a bare QMessageBox → on screen; both on Qt's "
            + QGuiApplication::platformName().toStdString() + " platform)",
        times.interpreterEndToBox, boxFloor));
    PrintRow(TimingRow("… click → box on screen, the whole command", times.clickToBox));
}

void MeasureWait(Stamps& stamps)
{
    const std::u16string child = vcl::FromUtf8(ENDING_CHILD);
    std::vector<double> cpuShares;
    std::vector<double> notices;

    // A quiet wait, as Tarnwick's is while nobody touches its window: the messages that make
    // its slices end early are the benchmark of the repaints (repaint_during_wait_bench).
    auto wait = [&](int milliseconds, bool timed) {
        stamps.Clear();
        const double cpuBefore = CpuSeconds();
        const std::int64_t before = MonotonicNanoseconds();
        const std::int32_t result = RunProcessAndWait(child + u" " + vcl::FromUtf8(std::to_string(milliseconds)), SW_HIDE);
        const std::int64_t after = MonotonicNanoseconds();
        const double cpuAfter = CpuSeconds();
        Require(result == 0, "the child did not end well");
        notices.push_back(Milliseconds(after - stamps.Only(stamps.Read(), "child-end")));
        if (timed)
            cpuShares.push_back(100.0 * (cpuAfter - cpuBefore) / (double(after - before) / 1e9));
    };
    for (int i = 0; i < timedWaits; ++i)
        wait(waitMilliseconds, true);
    // Ends spread over the 100 ms slices of the wait.
    for (int i = 0; i < shortWaits; ++i)
        wait(30 + i * 9, false);

    TableRow cpu;
    cpu.measure = "Wait of 2 s (RunProcessAndWait): Tarnwick's CPU time, share of the wait";
    cpu.runs = std::to_string(cpuShares.size());
    cpu.median = Format(Median(cpuShares), "%", 3);
    cpu.range = FormatRange(cpuShares, "%", 3);
    cpu.aim = "< 1 %";
    cpu.verdict = Verdict(Median(cpuShares) < 1.0);
    PrintRow(cpu);

    TableRow notice = TimingRow("Wait: the process's last moment → RunProcessAndWait returns", notices);
    notice.aim = "< 5 ms";
    notice.verdict = Verdict(Median(notices) < 5.0);
    PrintRow(notice);
}

// A command of the soak, then one round of dispatching, as the program's own loop has between
// a user's clicks.
void SoakCommand()
{
    Form1->Button1->Click();
    QApplication::processEvents();
}

void MeasureSoak(Stamps& stamps, MessageBoxCloser& closer)
{
    // The allocator's per-thread caches keep freed blocks counted as in use; the heap figure
    // is exact only without them (table.sh sets GLIBC_TUNABLES=glibc.malloc.tcache_count=0).
    //
    // Qt's Fusion style keeps a picture of a push button for each state it paints it in
    // (QPixmapCache; 145 × 25 × 4 = 14,500 B for the window's button). Which states a command
    // paints the button in depends on timing twice over: the command disables the window for
    // its wait, and the wait dispatches the repaint that this asks for only when the process
    // outlives the wait's grace for a pending message (5 ms), which the do-nothing script does
    // now and then; and the box, as it closes, hands the activation back to the window by a
    // window-system event, which without a turn of the loop arrives inside the next command,
    // before or after its repaints. Left so, two more pictures, about 30 KB, came once at any
    // command, in the count too. So every command here is followed by a round of dispatching
    // and starts with its window active, and the first has its interpreter linger past a slice
    // of the wait, which paints the disabled window: the states of every later command.
    const int closedAtStart = closer.Closed();
    {
        DisabledPaints painted;
        setenv("BENCH_LINGER_MS", std::to_string(lingerMilliseconds).c_str(), 1);
        SoakCommand();
        unsetenv("BENCH_LINGER_MS");
        Require(painted.Count() > 0, "the warm-up's long command did not paint its disabled window");
    }
    for (int i = 0; i < soakWarmUpCommands; ++i)
        SoakCommand();
    stamps.Clear();
    const Holdings before = CurrentHoldings();
    for (int i = 0; i < soakCommands / 2; ++i)
        SoakCommand();
    const Holdings middle = CurrentHoldings();
    for (int i = soakCommands / 2; i < soakCommands; ++i)
        SoakCommand();
    const Holdings after = CurrentHoldings();
    const auto seen = stamps.Read();
    const auto ran = seen.find("quillmark");
    const std::size_t scripts = ran == seen.end() ? 0 : ran->second.size();
    Require(scripts == std::size_t(soakCommands) && closer.Closed() - closedAtStart == 1 + soakWarmUpCommands + soakCommands,
        "not every command of the soak ran its script and showed its box");
    PrintSoakRows("500 バッチ処理 commands in a row", before, middle, after);
}

}

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "timing" && mode != "soak") {
        std::fprintf(stderr, "usage: tarnwick_command_bench timing|soak\n");
        return 2;
    }
    // The platform the caller names (table.sh: the commands on the X display, as the box floor
    // is), else the offscreen one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    if (!Form1)
        return 1;
    int result = 0;
    try {
        Scratch scratch;
        fs::create_symlink(STANDIN_QUILLMARK, scratch.tools / "Quillmark");
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        setenv("PATH", (scratch.tools.string() + ":" + path).c_str(), 1);
        fs::current_path(scratch.current);
        vcl::testing::SetExeName(vcl::FromUtf8((scratch.program / "Tarnwick").string()));
        Stamps stamps(scratch.root / "stamps");

        Form1->Show();
        MessageBoxCloser closer;
        if (mode == "timing") {
            MeasureCommand(stamps, closer);
            MeasureWait(stamps);
        } else {
            MeasureSoak(stamps, closer);
        }
        fs::current_path("/");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnwick_command_bench: %s\n", error.what());
        result = 1;
    }
    vcl::Application->Finalize();
    return result;
}
