// The batch command as a user meets it, end to end: Tarnwick in a program directory whose path
// has blanks and Japanese, started from a current directory elsewhere with Quillmark found on
// PATH, driven by real clicks and keys, checked on screenshots, in the window manager's view
// of the windows, in the processes and on disk.

#include "front.h"
#include "tarnwick_session.h"

#include <QRegularExpression>

using namespace e2e;

namespace {

void moveWindow(const XSession& session, const Window& window, QPoint to)
{
    session.tool(QStringLiteral("xdotool"),
        { QStringLiteral("windowmove"), QString::number(window.id()), QString::number(to.x()), QString::number(to.y()) });
}

class TarnwickRoad : public TarnwickSession {
protected:
    std::string programDirectory() const { return scratch() + "/プログラム フォルダ/bin  dir/"; }
    std::string scriptPath() const { return programDirectory() + "Testbat.BAT"; }
    std::string listingPath() const { return programDirectory() + "TestDir.TXT"; }

    void SetUp() override
    {
        TarnwickSession::SetUp();
        install(programDirectory(), Quillmark::Real);
    }
};

}

TEST_F(TarnwickRoad, RunsTheScriptOutOfSightWaitsDisabledThenRaisesItsWindowAndReports)
{
    files::writeFile(listingPath(), "an earlier listing\r\n");
    start(programDirectory());
    const QImage idle = window().clientImage(screenshot(QStringLiteral("idle")));
    EXPECT_EQ(idle.size(), designedClient());

    // The command: the script is written and runs, and it starts Quillmark, which shows.
    clickBatch();
    auto [quillmarkPid, quillmark] = waitForQuillmark();
    ASSERT_TRUE(quillmark);
    EXPECT_EQ(quillmark->wmState(), QStringLiteral("Normal"));
    EXPECT_TRUE(quillmark->viewable());
    EXPECT_FALSE(quillmark->netWmState().contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
    screenshot(QStringLiteral("quillmark-over-tarnwick"));

    // The interpreter runs hidden: no window of its own; the previous listing is gone and the
    // script is the five lines for this directory.
    const std::vector<pid_t> interpreter = interpreters();
    ASSERT_EQ(interpreter.size(), 1u);
    EXPECT_TRUE(Window::all(session(), interpreter.front()).empty()) << "the interpreter shows a window";
    EXPECT_FALSE(files::exists(listingPath())) << "the earlier listing is still there while the script runs";
    EXPECT_EQ(files::readFile(scriptPath()).value_or("(none)"), expectedScript(programDirectory()));

    // Quillmark moved aside uncovers Tarnwick's window: it has been painted again meanwhile,
    // with the button greyed, and real clicks on it start nothing.
    moveWindow(session(), *quillmark, QPoint(20, 20));
    ASSERT_TRUE(waitUntil(5s, [&] { return !quillmark->outerRect().intersects(window().outerRect()); }))
        << "Quillmark could not be moved off Tarnwick";
    QImage shot;
    EXPECT_TRUE(waitForScreen(QStringLiteral("tarnwick-disabled"),
        [&](const QImage& screen) { return buttonLooksDisabled(window().clientImage(screen)); }, shot))
        << "the button of the waiting window is not drawn greyed";
    clickBatch();
    clickBatch();
    EXPECT_FALSE(waitUntil(700ms, [&] { return interpreters().size() != 1 || startedByScript().size() != 1; }))
        << "a click on the disabled window started something";
    EXPECT_EQ(Window::all(session(), quillmarkPid).size(), 1u);
    EXPECT_TRUE(boxes().empty());

    // Another program's window in front of Tarnwick, active, when Quillmark is closed.
    QTemporaryDir probeFiles;
    ChildProcess& probe = session().launch(QStringLiteral(E2E_PROBE_WINDOW), { probeFiles.filePath(QStringLiteral("clicks")) });
    const Window probeWindow = Window::find(session(), probe.pid(), QStringLiteral("Probe"));
    moveWindow(session(), probeWindow, window().clientRect().topLeft());
    ASSERT_TRUE(waitUntil(5s, [&] { return probeWindow.clientRect().contains(window().toScreen(button().center())); }))
        << "the probe window could not be put over Tarnwick's button";
    session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(probeWindow.id()) });
    ASSERT_TRUE(stackedAbove(session(), probeWindow, window()));

    closeThroughWindowManager(*quillmark);

    // The wait ends: the box comes, over Tarnwick's window, which was raised in front of the
    // other program, and the box is modal.
    const std::optional<Window> box = waitForBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(waitUntil(5s, [&] { return box->active(); })) << "the box is not the active window";
    EXPECT_TRUE(stackedAbove(session(), window(), probeWindow)) << "Tarnwick's window was not raised";
    EXPECT_TRUE(stackedAbove(session(), *box, window()));
    EXPECT_TRUE(box->netWmState().contains(QStringLiteral("_NET_WM_STATE_MODAL")));
    expectBoxShows(*box, QStringLiteral("バッチ処理"), false, u"終了しました");
    screenshot(QStringLiteral("box"));

    // While the box is open, Tarnwick's window takes no clicks: a click on the part of the
    // button that the box leaves free starts nothing. The box, centred on the window, is moved
    // down first, so that it leaves some of the button free.
    const QRect buttonOnScreen(window().toScreen(button().topLeft()), button().size());
    moveWindow(session(), *box, QPoint(box->outerRect().left(), window().outerRect().bottom() + 10));
    waitUntil(5s, [&] { return !box->outerRect().intersects(buttonOnScreen); });
    const QRect boxOnScreen = box->outerRect();
    std::optional<QPoint> free;
    for (int x = buttonOnScreen.left() + 3; x <= buttonOnScreen.right() - 3 && !free; ++x)
        if (!boxOnScreen.contains(x, buttonOnScreen.center().y()))
            free = QPoint(x, buttonOnScreen.center().y());
    if (free) {
        session().click(*free);
        EXPECT_FALSE(waitUntil(700ms, [&] { return !interpreters().empty(); })) << "a click behind the box started a command";
        EXPECT_EQ(boxes().size(), 1u);
    } else {
        ADD_FAILURE() << "the box covers all of the button; no click behind it could be tried";
    }

    pressReturn(*box);
    ASSERT_TRUE(waitUntilNoBox()) << "Return did not close the box";
    EXPECT_TRUE(waitUntil(5s, [&] { return window().active(); })) << "Tarnwick's window is not active after the box";
    EXPECT_TRUE(waitForScreen(QStringLiteral("enabled-again"),
        [&](const QImage& screen) { return buttonLooksEnabled(window().clientImage(screen)); }, shot))
        << "the button is not drawn enabled after the command";
    EXPECT_FALSE(waitUntil(500ms, [&] { return !interpreters().empty(); })) << "a click made during the box ran later";

    // On disk: the listing of Tarnwick's current directory beside Tarnwick, and no script.
    const std::optional<std::string> firstListing = files::readFile(listingPath());
    ASSERT_TRUE(firstListing) << "no listing was written";
    EXPECT_TRUE(listsDirectory(*firstListing, currentDirectory())) << *firstListing;
    EXPECT_NE(firstListing->find(" note.txt\r\n"), std::string::npos) << *firstListing;
    EXPECT_FALSE(files::exists(scriptPath())) << "the script did not delete itself";
    EXPECT_FALSE(files::exists(currentDirectory() + "/TestDir.TXT"));
    EXPECT_FALSE(files::exists(currentDirectory() + "/Testbat.BAT"));

    // A second command removes the first listing and writes the script again before it runs.
    files::writeFile(currentDirectory() + "/second.txt", "made between the commands\n");
    clickBatch();
    auto [secondPid, secondQuillmark] = waitForQuillmark();
    ASSERT_TRUE(secondQuillmark);
    EXPECT_NE(secondPid, quillmarkPid);
    EXPECT_FALSE(files::exists(listingPath())) << "the first listing is still there while the second command runs";
    EXPECT_EQ(files::readFile(scriptPath()).value_or("(none)"), expectedScript(programDirectory()));
    closeThroughWindowManager(*secondQuillmark);
    const std::optional<Window> secondBox = waitForBox();
    ASSERT_TRUE(secondBox);
    EXPECT_EQ(secondBox->title(), QStringLiteral("バッチ処理"));
    pressReturn(*secondBox);
    ASSERT_TRUE(waitUntilNoBox());
    const std::optional<std::string> secondListing = files::readFile(listingPath());
    ASSERT_TRUE(secondListing);
    EXPECT_NE(secondListing->find(" second.txt\r\n"), std::string::npos) << *secondListing;
    EXPECT_FALSE(files::exists(scriptPath()));
    EXPECT_FALSE(process().waitForExit(0ms)) << "Tarnwick ended";
}
