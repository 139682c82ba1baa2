/*
 * Checks RunProcessAndWait with real child processes: the exit code, the message handling during
 * the wait, the resources left afterwards and the show state handed over. A run that ends at once
 * must leave posted events alone, while a long one must keep timers and repaints going.
 * Descriptors and children are counted through /proc, so these checks need Linux.
 */
#include "scratch_dir.h"

#include "Unit1.h"

#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"

#include "win32/startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "posted_event_counter.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <filesystem>

using namespace vcl;

namespace {

// The count includes the descriptor that the iteration itself holds open. It is there in each
// count, so comparing two of them is still exact.
int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Children of this process that exist, zombies included.
int children()
{
    int count = 0;
    // The kernel lists children under the thread that started them, so the lists of all threads
    // are added up.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        int pid = 0;
        while (list >> pid)
            ++count;
    }
    return count;
}

}

TEST(RunProcessAndWait, ExitCodesComeBackExactly)
{
    struct Row {
        const char16_t* commandLine;
        std::int32_t expected;
    };
    // 255 is the highest status a process can exit with and must not turn into -1, which stands
    // for a command that could not be started.
    const Row rows[] = {
        { u"/bin/sh -c \"exit 0\"", 0 },
        { u"/bin/sh -c \"exit 3\"", 3 },
        { u"/bin/sh -c \"exit 255\"", 255 },
        { u"/no/such/program", -1 },
        { u"", -1 },
    };
    for (const auto& row : rows)
        EXPECT_EQ(RunProcessAndWait(row.commandLine, SW_HIDE), row.expected) << std::u16string(row.commandLine).size();
}

TEST(RunProcessAndWait, AProcessThatEndsAtOnceDispatchesNoMessages)
{
    PostedEventCounter receiver;
    receiver.Post();
    EXPECT_EQ(RunProcessAndWait(u"/bin/true", SW_HIDE), 0);
    EXPECT_EQ(receiver.received, 0);
    // Sending the event by hand shows that it was still waiting in the queue and had not been
    // lost.
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.received, 1);
}

TEST(RunProcessAndWait, TheEventLoopKeepsTurningWhileAProcessRuns)
{
    QWidget window;
    window.resize(100, 100);
    window.show();
    int repaints = 0;
    qint64 largestGap = 0;
    QElapsedTimer sinceLast;
    QTimer ticker;
    // Ticks of 5 ms would give up to 400 repaints in the two seconds; the test asks for 10.
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The first tick has nothing to be measured against, so gaps count from the second one on.
        if (sinceLast.isValid())
            largestGap = std::max(largestGap, sinceLast.elapsed());
        sinceLast.start();
        window.repaint();
        ++repaints;
    });
    ticker.start();
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(RunProcessAndWait(u"/bin/sh -c \"sleep 2; exit 4\"", SW_HIDE), 4);
    EXPECT_GE(elapsed.elapsed(), 1900);
    // Messages flow at least every slice of the wait; the exact figures are the benchmark's.
    EXPECT_GE(repaints, 10);
    EXPECT_LT(largestGap, 1000);
}

TEST(RunProcessAndWait, TwoHundredRunsLeaveNoDescriptorOrChildBehind)
{
    // Compared with a count taken beforehand, as the process may already have descriptors and
    // children of its own.
    const int descriptors = openDescriptors();
    const int before = children();
    for (int run = 0; run < 200; ++run)
        ASSERT_EQ(RunProcessAndWait(u"/bin/true", SW_HIDE), 0);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(children(), before);
}

TEST(RunProcessAndWait, TheShowStateReachesTheChildAsAskedFor)
{
    const ScratchDir scratch;
    const std::string file = (scratch.Path() / "show-state-seen").string();
    // The variable is expanded by the child's shell, so the file shows the environment that the
    // child received.
    const std::u16string commandLine = u"/bin/sh -c \"echo $" + std::u16string(u"WIN32_STARTUP_SHOWWINDOW") + u" > " + FromUtf8(file) + u"\"";
    for (int show : { SW_HIDE, SW_SHOWMAXIMIZED }) {
        ASSERT_EQ(RunProcessAndWait(commandLine, show), 0);
        std::ifstream seen(file);
        // Stays -1 if the child saw no value, and that matches neither of the states asked for.
        int value = -1;
        seen >> value;
        EXPECT_EQ(value, show);
    }
}
