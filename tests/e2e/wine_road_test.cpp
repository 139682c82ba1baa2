// The batch command of the Windows programs as a user meets it, under Wine: Tarnwick.exe in
// C:\談話 室\, its script in the ANSI code page run by the system's own command interpreter,
// Quillmark.exe started by it, driven by real clicks and keys and checked on screenshots and on
// disk.

#include "wine_road.h"

using namespace e2e;

TEST_F(WineRoad, RunsTheScriptWithTheSystemsInterpreterAndReportsItsEnd)
{
    files::writeFile(listing(), "an earlier listing\r\n");
    startTarnwick();
    EXPECT_EQ(tarnwick().clientRect().size(), tarnwickForm().clientSize());

    const QPoint batch = tarnwickForm().bounds(QStringLiteral("Button1")).center();
    tarnwick().click(batch);
    const Window quillmark = waitForWindowOf(QStringLiteral("quillmark.exe"));
    // Centred on the screen at its first show: the frame is Wine's, so only the horizontal
    // middle can be told exactly from outside.
    const QRect placed = quillmark.clientRect();
    EXPECT_LE(std::abs(placed.center().x() + 1 - session().screenSize().width() / 2), 1) << "at " << placed.x();

    // While the script runs Tarnwick's window is disabled and still painted: uncovered, it
    // draws its button again (a disabled window's controls keep their look on Windows), and a
    // click on it starts nothing.
    session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QString::number(quillmark.id()), QStringLiteral("0"), QStringLiteral("0") });
    QImage shot;
    EXPECT_TRUE(waitForScreen(QStringLiteral("uncovered"),
        [&](const QImage& screen) { return findInk(tarnwick().clientImage(screen), tarnwickButtonFace()).pixels >= 20; }, shot))
        << "Tarnwick's window was not repainted while the script runs";
    tarnwick().click(batch);
    walkQuillmark(QStringLiteral("first"), quillmark);

    const Window done = waitForBox(QStringLiteral("バッチ処理"));
    screenshot(QStringLiteral("finished"));
    // Everything but the box has run: the listing is written and the script deleted itself.
    const std::optional<std::string> written = files::readFile(listing());
    ASSERT_TRUE(written);
    EXPECT_TRUE(contains(*written, inCodePage932("C:\\談話 室"))) << *written;
    EXPECT_TRUE(contains(*written, "Tarnwick.exe")) << *written;
    EXPECT_TRUE(contains(*written, "Quillmark.exe")) << *written;
    EXPECT_FALSE(contains(*written, "an earlier listing"));
    EXPECT_FALSE(files::exists(script()));

    pressKey(done, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(done); })) << "Return did not close the box";
    EXPECT_TRUE(m_tarnwick->running());
    // The click on the disabled window ran no second command.
    EXPECT_FALSE(waitUntil(3s, [&] { return windowOfProgram(QStringLiteral("quillmark.exe"), QStringLiteral("Form1")).has_value(); }));
    EXPECT_EQ(files::namesIn(folder()), (std::set<std::string> { "Quillmark.exe", "Tarnwick.exe", "TestDir.TXT" }));
}

TEST_F(WineRoad, AScriptThatCannotBeWrittenGetsTheErrorBoxThenTheNextCommandWorks)
{
    files::writeFile(listing(), "an earlier listing\r\n");
    files::makeDirectories(script());
    startTarnwick();

    tarnwick().click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
    // The framework's error box, captioned with the application's title.
    const Window error = waitForBox(QStringLiteral("Tarnwick"));
    screenshot(QStringLiteral("error"));
    EXPECT_FALSE(windowOfProgram(QStringLiteral("quillmark.exe"), QStringLiteral("Form1"))) << "nothing is started";
    EXPECT_FALSE(files::exists(listing())) << "the previous listing goes before the script is written";
    pressKey(error, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(error); })) << "Return did not close the error box";

    files::removeTree(script());
    tarnwick().click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
    walkQuillmark(QStringLiteral("second"));
    const Window done = waitForBox(QStringLiteral("バッチ処理"));
    screenshot(QStringLiteral("finished"));
    pressKey(done, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(done); }));
    EXPECT_TRUE(files::exists(listing()));
    EXPECT_FALSE(files::exists(script()));
}
