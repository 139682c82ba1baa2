// WaitForSingleObject on the thread of the windows: a slice ends as soon as a window message is
// pending and leaves its dispatching to the caller's loop. Waits here are long (20 s) and the
// process runs longer still, so a wait that only the time-out ends shows as a failure.

#include "win32/process.h"
#include "win32/startup.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include "posted_event_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD LongWait = 20000;

class PaintCounter : public QWidget {
public:
    int paints { 0 };

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class MessageWaits : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_info.hProcess) {
            kill(pid_t(m_info.dwProcessId), SIGKILL);
            EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_OBJECT_0);
            CloseHandle(m_info.hProcess);
            CloseHandle(m_info.hThread);
        }
    }

    // Starts the command and lets the loop turn once, so that nothing from before is pending.
    void Start(std::u16string commandLine)
    {
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
            NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE, nullptr, nullptr, &startup, &m_info));
        QCoreApplication::processEvents();
    }

    // The wait left the counter's event for the caller's loop, which delivers it.
    static void ExpectDeliveredOnlyByTheLoop(PostedEventCounter& receiver)
    {
        EXPECT_EQ(receiver.received, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.received, 1);
    }

    bool StillRunning() const
    {
        DWORD exitCode = 0;
        return GetExitCodeProcess(m_info.hProcess, &exitCode) && exitCode == STILL_ACTIVE;
    }

    PROCESS_INFORMATION m_info {};
};

TEST_F(MessageWaits, AnEventPostedDuringTheWaitEndsItUndispatched)
{
    Start(u"/bin/sleep 60");
    PostedEventCounter receiver;
    std::thread poster([&receiver] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        receiver.Post();
    });
    const Clock::time_point begin = Clock::now();
    EXPECT_EQ(WaitForSingleObject(m_info.hProcess, LongWait), WAIT_TIMEOUT);
    const auto waited = Clock::now() - begin;
    poster.join();
    EXPECT_LT(waited, std::chrono::milliseconds(LongWait / 2));
    EXPECT_TRUE(StillRunning());
    ExpectDeliveredOnlyByTheLoop(receiver);
}

TEST_F(MessageWaits, ATimerAndTheRepaintItAsksForAreServedByTheLoopOfWaits)
{
    Start(u"/bin/sleep 60");
    PaintCounter window;
    window.resize(80, 40);
    window.show();
    while (window.paints == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int paintsBefore = window.paints;
    QTimer::singleShot(30, &window, [&window] { window.update(); });

    // The classic loop of short waits and dispatching, with slices far longer than the test.
    const Clock::time_point begin = Clock::now();
    int slices = 0;
    while (window.paints == paintsBefore && slices < 10 && WaitForSingleObject(m_info.hProcess, LongWait) == WAIT_TIMEOUT) {
        QCoreApplication::processEvents();
        ++slices;
    }
    EXPECT_GT(window.paints, paintsBefore);
    EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(LongWait / 2));
    EXPECT_TRUE(StillRunning());
}

TEST_F(MessageWaits, TheProcessEndWinsOverAPendingMessage)
{
    Start(u"/bin/true");
    // The process ends while the message waits; only the layer's wait has not looked yet, for
    // this one leaves the process to it unreaped.
    siginfo_t ended {};
    while (waitid(P_PID, id_t(m_info.dwProcessId), &ended, WEXITED | WNOWAIT) != 0)
        ASSERT_EQ(errno, EINTR);
    PostedEventCounter receiver;
    receiver.Post();
    EXPECT_EQ(WaitForSingleObject(m_info.hProcess, LongWait), WAIT_OBJECT_0);
    ExpectDeliveredOnlyByTheLoop(receiver);
}

TEST_F(MessageWaits, AMessageLeftUndispatchedEndsOnlyTheFirstWaitThatSeesIt)
{
    Start(u"/bin/sleep 60");
    PostedEventCounter receiver;
    receiver.Post();
    EXPECT_EQ(WaitForSingleObject(m_info.hProcess, LongWait), WAIT_TIMEOUT);
    // Nothing was dispatched since: a caller that does not dispatch waits its whole time-out.
    const Clock::time_point begin = Clock::now();
    EXPECT_EQ(WaitForSingleObject(m_info.hProcess, 150), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(150));
    ExpectDeliveredOnlyByTheLoop(receiver);
}

TEST_F(MessageWaits, WaitsWithoutATimeOutOrOnAnotherThreadSeeNoMessages)
{
    Start(u"/bin/sleep 0.3");
    PostedEventCounter receiver;
    receiver.Post();
    DWORD onOtherThread = WAIT_FAILED;
    std::thread([&] { onOtherThread = WaitForSingleObject(m_info.hProcess, LongWait); }).join();
    EXPECT_EQ(onOtherThread, WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_OBJECT_0);
    ExpectDeliveredOnlyByTheLoop(receiver);
}

}
