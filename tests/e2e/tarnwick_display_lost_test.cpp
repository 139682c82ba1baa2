// When the display goes away under them (the X server stops: the session ends, a remote
// connection drops), both programs end as a bare Qt window does, with the toolkit's exit status
// and not by a signal (no crash, no core), idle and while Tarnwick waits for its script. What
// the script had begun goes on to its end: the listing is written and the script removed. The
// same while the box that reports the end is open.

#include "tarnwick_session.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/types.h>

using namespace e2e;

namespace {

class DisplayLost : public TarnwickSession {
protected:
    std::string programDirectory() const { return scratch() + "/プログラム/"; }
    std::string scriptPath() const { return programDirectory() + "Testbat.BAT"; }
    std::string listingPath() const { return programDirectory() + "TestDir.TXT"; }

    // A bare Qt window beside the program under test, in the same session: how a program of
    // the toolkit's own ends when the display goes.
    void startReference()
    {
        ASSERT_TRUE(m_scratchFiles.isValid());
        m_reference = &session().launch(QStringLiteral(E2E_PROBE_WINDOW), { m_scratchFiles.filePath(QStringLiteral("probe")) });
        Window::find(session(), m_reference->pid());
    }

    void stopServer() { ASSERT_EQ(::kill(pid_t(session().server().pid()), SIGTERM), 0) << std::strerror(errno); }

    // The program's status once the display has gone, beside the bare window's, which is kept.
    void expectEndsAsTheBareWindow(ChildProcess& program, const char* name)
    {
        const std::optional<ExitStatus> reference = m_reference->waitForExit(10s);
        ASSERT_TRUE(reference) << "the bare Qt window still runs without its display";
        ASSERT_FALSE(reference->signalled) << "the bare Qt window: " << reference->describe().toStdString();
        m_referenceStatus = reference;
        const std::optional<ExitStatus> ended = program.waitForExit(10s);
        ASSERT_TRUE(ended) << name << " still runs without its display";
        EXPECT_FALSE(ended->signalled) << name << ": " << ended->describe().toStdString() << "\n"
                                       << program.standardError().right(2000).toStdString();
        EXPECT_EQ(ended->code, reference->code) << name << " ended with " << ended->describe().toStdString()
                                                << ", the bare Qt window with " << reference->describe().toStdString();
    }

    // In place of Quillmark on the script's first line: the real program, run by a shell that
    // notes how it ended ("exit N", or "signal N" where a signal ended it).
    void installNotingQuillmark()
    {
        install(programDirectory(), Quillmark::Missing);
        files::copyFile(built("Quillmark"), programDirectory() + "Quillmark-real");
        files::writeFile(programDirectory() + "Quillmark",
            "#!/bin/sh\n\"$0-real\"\nstatus=$?\n"
            "if [ $status -gt 128 ]; then echo \"signal $((status - 128))\"; else echo \"exit $status\"; fi >> \"$TARNWICK_E2E_LOG\"\n",
            0755);
    }

    static bool ended(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        return state >= 2 && state < line.size() && (line[state] == 'Z' || line[state] == 'X');
    }

    std::optional<ExitStatus> m_referenceStatus;

private:
    QTemporaryDir m_scratchFiles;
    ChildProcess* m_reference { nullptr };
};

}

TEST_F(DisplayLost, QuillmarkIdleEndsAsABareQtWindow)
{
    startReference();
    ChildProcess& quillmark = session().launchUnderTest(programPath(QStringLiteral("Quillmark")), {}, session().environment());
    const Window window = Window::find(session(), quillmark.pid(), QStringLiteral("Form1"));
    // 作成: a picture made and shown, with its fonts.
    window.click(quillmarkForm().bounds(QStringLiteral("Button1")).center());
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("created"),
        [&](const QImage& screen) { return !findInk(window.clientImage(screen), QRect(0, 0, 120, 40)).empty(); }, shot))
        << "no picture after 作成";

    stopServer();
    expectEndsAsTheBareWindow(quillmark, "Quillmark");
}

TEST_F(DisplayLost, TarnwickIdleEndsAsABareQtWindowAndWritesNothing)
{
    install(programDirectory(), Quillmark::StandIn);
    startReference();
    start(programDirectory());
    const files::TreeSnapshot before = files::TreeSnapshot::take(programDirectory());

    stopServer();
    expectEndsAsTheBareWindow(process(), "Tarnwick");
    EXPECT_EQ(before.differences(files::TreeSnapshot::take(programDirectory())), "");
    EXPECT_TRUE(standInStarts().empty());
}

TEST_F(DisplayLost, TarnwickWaitingEndsAsABareQtWindowAndTheScriptRunsToItsEnd)
{
    installNotingQuillmark();
    startReference();
    start(programDirectory());
    clickBatch();
    // The script has started Quillmark, whose window shows, and Tarnwick waits for the script.
    std::vector<pid_t> shell;
    ASSERT_TRUE(waitUntil(15s, [&] { return !(shell = startedByScript()).empty(); }, 10ms)) << "the script started nothing";
    std::vector<pid_t> quillmark;
    ASSERT_TRUE(waitUntil(15s, [&] { return !(quillmark = childrenOf(shell.front())).empty(); }, 10ms))
        << "Quillmark did not start";
    Window::find(session(), quillmark.front(), QStringLiteral("Form1"));
    const std::vector<pid_t> running = interpreters();
    ASSERT_EQ(running.size(), 1u);
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("waiting"),
        [&](const QImage& screen) { return buttonLooksDisabled(window().clientImage(screen)); }, shot))
        << "Tarnwick does not look disabled while its script runs";

    stopServer();
    expectEndsAsTheBareWindow(process(), "Tarnwick");
    // Quillmark ended the same way, and the interpreter went on with the script's other lines.
    ASSERT_TRUE(waitUntil(15s, [&] { return ended(running.front()); })) << "the interpreter still runs";
    ASSERT_TRUE(m_referenceStatus);
    EXPECT_EQ(standInStarts(), std::vector<std::string> { "exit " + std::to_string(m_referenceStatus->code) })
        << "how Quillmark ended";
    const std::optional<std::string> listing = files::readFile(listingPath());
    ASSERT_TRUE(listing) << "no listing: the script did not run to its end";
    EXPECT_TRUE(listsDirectory(*listing, currentDirectory())) << *listing;
    EXPECT_FALSE(files::exists(scriptPath()));
}

TEST_F(DisplayLost, TarnwickReportingEndsAsABareQtWindow)
{
    install(programDirectory(), Quillmark::StandIn);
    startReference();
    start(programDirectory());
    clickBatch();
    ASSERT_TRUE(waitForBox()) << "no box after the command";

    stopServer();
    expectEndsAsTheBareWindow(process(), "Tarnwick");
    EXPECT_TRUE(files::exists(listingPath()));
    EXPECT_FALSE(files::exists(scriptPath()));
}
