// Faults on the road of the batch command, end to end: a part of the road missing or ended from
// outside never leaves the user stuck. The command goes on as far as it can; the completion box
// comes once the script ran, even cut short, and the error box with the system's reason where
// it could not be started at all; no script stays behind, and the window is usable afterwards.

#include "tarnwick_session.h"

#include <QStandardPaths>

#include <csignal>

#include <sys/wait.h>

using namespace e2e;

namespace {

class RoadFault : public TarnwickSession {
protected:
    std::string programDirectory() const { return scratch() + "/プログラム/"; }
    std::string scriptPath() const { return programDirectory() + "Testbat.BAT"; }
    std::string listingPath() const { return programDirectory() + "TestDir.TXT"; }

    // The completion box, then Return; fails the test when it does not come or go.
    void expectCompletionBox()
    {
        const std::optional<Window> box = waitForBox();
        ASSERT_TRUE(box) << "no box after the command";
        EXPECT_EQ(box->title(), QStringLiteral("バッチ処理"));
        settledClient(*box, QStringLiteral("box"));
        closeBox(*box);
    }

    // Return for the box; fails the test when it does not go or leaves the window disabled.
    void closeBox(const Window& box)
    {
        pressReturn(box);
        ASSERT_TRUE(waitUntilNoBox()) << "Return did not close the box";
        QImage shot;
        EXPECT_TRUE(waitForScreen(QStringLiteral("after-box"),
            [&](const QImage& screen) { return buttonLooksEnabled(window().clientImage(screen)); }, shot))
            << "the window is not enabled after the command";
    }
};

}

TEST_F(RoadFault, QuillmarkMissingTheScriptGoesOnAndTheBoxComes)
{
    install(programDirectory(), Quillmark::Missing);
    const QProcessEnvironment environment = environmentFor(programDirectory());
    const QStringList path = environment.value(QStringLiteral("PATH")).split(u':');
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("Quillmark"), path).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("Quillmark.exe"), path).isEmpty())
        << "a Quillmark is on PATH here";
    start(programDirectory());

    clickBatch();
    expectCompletionBox();
    const std::optional<std::string> listing = files::readFile(listingPath());
    ASSERT_TRUE(listing) << "the lines after the missing program did not run";
    EXPECT_TRUE(listsDirectory(*listing, currentDirectory())) << *listing;
    EXPECT_FALSE(files::exists(scriptPath()));
}

TEST_F(RoadFault, InterpreterMissingTheErrorBoxSaysWhyAndTheScriptGoes)
{
    install(programDirectory(), Quillmark::StandIn, false);
    files::writeFile(listingPath(), "an earlier listing\r\n");
    start(programDirectory());

    for (int command = 1; command <= 2; ++command) {
        SCOPED_TRACE("command " + std::to_string(command));
        clickBatch();
        const std::optional<Window> box = waitForBox();
        ASSERT_TRUE(box) << "no box after the command";
        expectBoxShows(*box, QStringLiteral("Tarnwick"), true,
            u"バッチ ファイル \"" + files::fileNameText(scriptPath()) + u"\" を実行できません。指定されたファイルが見つかりません.");
        closeBox(*box);
        EXPECT_TRUE(interpreters().empty());
        EXPECT_TRUE(standInStarts().empty()) << "something ran the script";
        // Nothing ran it, so it goes; the earlier listing was removed before it was written.
        EXPECT_FALSE(files::exists(scriptPath())) << "the script stayed behind";
        EXPECT_FALSE(files::exists(listingPath()));
    }
}

TEST_F(RoadFault, InterpreterKilledTheWaitEndsTheScriptGoesAndTheBoxComes)
{
    install(programDirectory(), Quillmark::Real);
    start(programDirectory());

    clickBatch();
    auto [quillmarkPid, quillmark] = waitForQuillmark();
    ASSERT_TRUE(quillmark);
    const std::vector<pid_t> interpreter = interpreters();
    ASSERT_EQ(interpreter.size(), 1u);
    ASSERT_EQ(::kill(interpreter.front(), SIGKILL), 0);

    expectCompletionBox();
    // What the script started is its own: Quillmark stays until it is closed. The script
    // never reached its last lines, and Tarnwick removed it.
    EXPECT_TRUE(quillmark->viewable()) << "Quillmark went with the interpreter";
    EXPECT_FALSE(files::exists(scriptPath())) << "the script stayed behind";
    EXPECT_FALSE(files::exists(listingPath()));
    closeThroughWindowManager(*quillmark);
    // Orphaned by the interpreter, it is the test's to reap.
    EXPECT_TRUE(waitUntil(5s, [&, pid = quillmarkPid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }))
        << "Quillmark did not close";

    // The next command runs the whole road.
    clickBatch();
    auto [secondPid, second] = waitForQuillmark();
    ASSERT_TRUE(second);
    closeThroughWindowManager(*second);
    expectCompletionBox();
    const std::optional<std::string> listing = files::readFile(listingPath());
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listsDirectory(*listing, currentDirectory()));
    EXPECT_FALSE(files::exists(scriptPath()));
}

// A disabled window takes no input, the window manager's close request included, as on the
// classic platform: the command runs to its end, reports it, and the window closes afterwards.
TEST_F(RoadFault, WindowClosedByTheWindowManagerWhileTheScriptRuns)
{
    install(programDirectory(), Quillmark::Real);
    start(programDirectory());

    clickBatch();
    auto [quillmarkPid, quillmark] = waitForQuillmark();
    ASSERT_TRUE(quillmark);
    window().requestClose();
    EXPECT_FALSE(waitUntil(2s, [&] { return !window().viewable(); })) << "the disabled window went on Alt+F4";
    screenshot(QStringLiteral("close-refused-while-running"));
    EXPECT_EQ(interpreters().size(), 1u);
    EXPECT_TRUE(quillmark->viewable());

    closeThroughWindowManager(*quillmark);
    expectCompletionBox();
    const std::optional<std::string> listing = files::readFile(listingPath());
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listsDirectory(*listing, currentDirectory()));
    EXPECT_FALSE(files::exists(scriptPath()));

    // Enabled again, it closes, and the program ends.
    closeThroughWindowManager(window());
    std::optional<ExitStatus> status;
    waitUntil(10s, [&] { return (status = process().waitForExit(0ms)).has_value(); });
    ASSERT_TRUE(status) << "Tarnwick did not end when its window was closed";
    EXPECT_TRUE(status->succeeded()) << status->describe().toStdString();
    EXPECT_EQ(process().standardError(), QByteArray());
}

// Another client destroys the X window itself: the program ends instead of running on
// without a window.
TEST_F(RoadFault, WindowDestroyedFromOutsideTheProgramEnds)
{
    install(programDirectory(), Quillmark::StandIn);
    start(programDirectory());
    session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowclose"), QString::number(window().id()) });
    std::optional<ExitStatus> status;
    waitUntil(10s, [&] { return (status = process().waitForExit(0ms)).has_value(); });
    ASSERT_TRUE(status) << "Tarnwick runs on without its window";
    EXPECT_TRUE(status->succeeded()) << status->describe().toStdString();
    EXPECT_TRUE(standInStarts().empty());
}
