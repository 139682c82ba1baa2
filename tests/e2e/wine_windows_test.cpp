// The windows of the Windows programs under Wine, as the window manager and the user see them:
// the frame each asks for, the taskbar, the keyboard, the anchors on resize, and the show state
// that the starting process asks for at the first show.

#include "wine_session.h"

using namespace e2e;

namespace {

// The functions a window offers its window manager, as Wine translates the window's styles.
enum MotifFunction : unsigned { Resize = 0x2, Move = 0x4, Minimize = 0x8, Maximize = 0x10, Close = 0x20 };

// The tests act on a window only after its captions are drawn, and judge the result by X
// properties or by ink on a screenshot.
class WineWindows : public WineSession {
protected:
    // Started directly, so the launched process's id leads to the window. Tests that go through a
    // starter program must use waitForWindowOf instead, as the id they get is the starter's.
    Window startQuillmark()
    {
        const ChildProcess& program = launchWindows({ windowsFolder() + QStringLiteral("Quillmark.exe") });
        const Window window = Window::find(session(), program.pid(), QStringLiteral("Form1"), 40s);
        waitForButtons(window, quillmarkForm(), { QStringLiteral("Button1"), QStringLiteral("Button2") });
        return window;
    }

    // Waits until the window shows the captions of its buttons, where the description puts them.
    void waitForButtons(const Window& window, const Form& form, const QStringList& buttons)
    {
        QImage shot;
        ASSERT_TRUE(waitForScreen(QStringLiteral("buttons"),
            [&](const QImage& screen) {
                const QImage client = window.clientImage(screen);
                for (const QString& button : buttons) {
                    // One caption still missing fails the whole screenshot, so the wait ends on a
                    // screen that shows them all together.
                    if (findInk(client, form.bounds(button).adjusted(4, 4, -4, -4)).pixels < 20)
                        return false;
                }
                return true;
            },
            shot, 20s))
            << "the buttons were never drawn";
    }

    // xprop prints the property as comma-separated hexadecimal words after the equals sign; the
    // second word holds the functions. For example 0x26 is Resize, Move and Close together (0x2 +
    // 0x4 + 0x20). With fewer than two words the failure is recorded and 0 is returned, so the
    // caller does not index past the list.
    unsigned motifFunctions(const Window& window)
    {
        const QByteArray hints = session().tool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window.id()), QStringLiteral("_MOTIF_WM_HINTS") });
        const QStringList words = QString::fromLatin1(hints.mid(hints.indexOf('=') + 1)).split(u',');
        EXPECT_GE(words.size(), 2) << hints.toStdString();
        return words.size() >= 2 ? words[1].trimmed().toUInt(nullptr, 16) : 0;
    }

    // Returned as xprop words it, with sizes in the form "W by H", which the caller searches as
    // text.
    QByteArray sizeHints(const Window& window)
    {
        return session().tool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window.id()), QStringLiteral("WM_NORMAL_HINTS") });
    }

    // The ink of the picture in Quillmark's client area, the buttons left out.
    static Ink pictureInk(const QImage& client, int clientWidth)
    {
        // The button areas follow the right edge, so clientWidth must be the client width at the
        // time of the screenshot; with an old width the captions would count as picture. The 2
        // pixels added around each button take in its outline.
        const Form& form = quillmarkForm();
        return findInk(client, client.rect(),
            { form.boundsAnchoredRight(QStringLiteral("Button1"), clientWidth).adjusted(-2, -2, 2, 2),
                form.boundsAnchoredRight(QStringLiteral("Button2"), clientWidth).adjusted(-2, -2, 2, 2) });
    }
};

}

TEST_F(WineWindows, QuillmarkHasASizeableFrameWithTheSystemMenuOnlyAndATaskbarButton)
{
    const Window quillmark = startQuillmark();
    const unsigned functions = motifFunctions(quillmark);
    // The mask leaves the other bits out of the comparison, and all three functions must be
    // present, not just one of them.
    EXPECT_EQ(functions & (Resize | Move | Close), unsigned(Resize | Move | Close)) << std::hex << functions;
    // These two are tested apart, so that a window offering either one fails even when the line
    // above holds.
    EXPECT_EQ(functions & (Minimize | Maximize), 0u) << std::hex << functions;
    // A window manager lists a window in the taskbar unless this state asks it not to, so its
    // absence stands for the taskbar button.
    EXPECT_FALSE(quillmark.netWmState().contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    EXPECT_TRUE(quillmark.active());
}

TEST_F(WineWindows, TarnwickHasAFixedFrameWithTheSystemMenuOnly)
{
    const ChildProcess& program = launchWindows({ windowsFolder() + QStringLiteral("Tarnwick.exe") });
    const Window tarnwick = Window::find(session(), program.pid(), QStringLiteral("Form1"), 40s);
    waitForButtons(tarnwick, tarnwickForm(), { QStringLiteral("Button1") });
    EXPECT_EQ(tarnwick.clientRect().size(), tarnwickForm().clientSize());
    const unsigned functions = motifFunctions(tarnwick);
    EXPECT_EQ(functions & (Move | Close), unsigned(Move | Close)) << std::hex << functions;
    // Resize is refused here, unlike in Quillmark's frame, and the equal size limits checked below
    // say the same to the window manager.
    EXPECT_EQ(functions & (Resize | Minimize | Maximize), 0u) << std::hex << functions;
    const QSize client = tarnwickForm().clientSize();
    const QString size = QStringLiteral("%1 by %2").arg(client.width()).arg(client.height());
    const QString hints = QString::fromLatin1(sizeHints(tarnwick));
    // A minimum and a maximum that both equal the client size leave the user no other size to drag
    // the window to.
    EXPECT_TRUE(hints.contains(QStringLiteral("minimum size: ") + size)) << hints.toStdString();
    EXPECT_TRUE(hints.contains(QStringLiteral("maximum size: ") + size)) << hints.toStdString();
    EXPECT_FALSE(tarnwick.netWmState().contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
}

TEST_F(WineWindows, TabAndTheKeysPressTheFocusedButton)
{
    const Window quillmark = startQuillmark();
    // The window is not resized in this test, so the design width serves for every screenshot.
    const int width = quillmarkForm().clientSize().width();

    // The first button in tab order has the focus: Space presses 作成.
    pressKey(quillmark, QStringLiteral("space"));
    // Assigned inside the condition below, it keeps the ink of the first screen with a picture;
    // the two later steps are measured against it.
    Ink plain;
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("space"),
        [&](const QImage& screen) { return !(plain = pictureInk(quillmark.clientImage(screen), width)).empty(); }, shot))
        << "Space did not press 作成";

    // Tab moves on to 拡大表示, and Return presses it.
    pressKey(quillmark, QStringLiteral("Tab"));
    pressKey(quillmark, QStringLiteral("Return"));
    // Height tells the two views apart: the enlarged view is 130 pixels high, and the text at its
    // own size is far lower. Passing twice the plain height cannot come from a pixel or two of
    // drawing difference.
    ASSERT_TRUE(waitForScreen(QStringLiteral("tab-return"),
        [&](const QImage& screen) { return pictureInk(quillmark.clientImage(screen), width).bounds.height() > 2 * plain.bounds.height(); },
        shot))
        << "Tab and Return did not press 拡大表示";

    // Tab goes round to 作成 again, which brings the view back to the text's size.
    pressKey(quillmark, QStringLiteral("Tab"));
    pressKey(quillmark, QStringLiteral("space"));
    // The bounds must match exactly, position included, so a picture made again at another place
    // would fail too.
    ASSERT_TRUE(waitForScreen(QStringLiteral("tab-space"),
        [&](const QImage& screen) { return pictureInk(quillmark.clientImage(screen), width).bounds == plain.bounds; }, shot))
        << "the second Tab did not come back to 作成";
}

TEST_F(WineWindows, ResizingKeepsTheButtonsAtTheRightEdgeAndThePictureInPlace)
{
    const Window quillmark = startQuillmark();
    const Form& form = quillmarkForm();
    quillmark.click(form.bounds(QStringLiteral("Button1")).center());
    QImage shot;
    Ink plain;
    ASSERT_TRUE(waitForScreen(QStringLiteral("made"),
        [&](const QImage& screen) { return !(plain = pictureInk(quillmark.clientImage(screen), form.clientSize().width())).empty(); }, shot));

    session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowsize"), QString::number(quillmark.id()), QStringLiteral("400"), QStringLiteral("220") });
    // The resize goes through the window manager and takes effect later, so the new width is
    // awaited before it is used to place the buttons.
    ASSERT_TRUE(waitUntil(10s, [&] { return quillmark.clientRect().width() == 400; })) << "the window was not resized";
    const int width = quillmark.clientRect().width();
    ASSERT_TRUE(waitForScreen(QStringLiteral("resized"),
        [&](const QImage& screen) {
            const QImage client = quillmark.clientImage(screen);
            // The buttons are looked for at their design distance from the right edge, which moves
            // them by as much as the client area has grown or shrunk.
            return findInk(client, form.boundsAnchoredRight(QStringLiteral("Button1"), width).adjusted(4, 4, -4, -4)).pixels >= 20
                && findInk(client, form.boundsAnchoredRight(QStringLiteral("Button2"), width).adjusted(4, 4, -4, -4)).pixels >= 20;
        },
        shot))
        << "the buttons did not keep their distance to the right edge";
    // Read from the screenshot that already showed the buttons in their new place, so the picture
    // and the buttons are judged at the same moment. The new width goes in, as the areas to leave
    // out have moved.
    EXPECT_EQ(pictureInk(quillmark.clientImage(shot), width).bounds, plain.bounds) << "the picture moved";
    // Where the buttons stood before, the window's face shows.
    EXPECT_TRUE(findInk(quillmark.clientImage(shot), form.bounds(QStringLiteral("Button1"))).empty());
}

// Wine's start command asks for SW_SHOWMAXIMIZED with /max and SW_SHOWMINIMIZED with /min;
// e2e_start_shown asks for any state.
TEST_F(WineWindows, AStartMinimisedWithoutActivationShowsTheWindowMinimisedAndInactive)
{
    // SetUp copies just the two programs, so this test brings the starter itself.
    files::copyFile(built("e2e_start_shown.exe"), folder() + "e2e_start_shown.exe");
    launchWindows({ windowsFolder() + QStringLiteral("e2e_start_shown.exe"), QString::number(7 /* SW_SHOWMINNOACTIVE */),
        windowsFolder() + QStringLiteral("Quillmark.exe") });
    // The launched process is the starter, so Quillmark is found by its window class.
    const Window minimised = waitForWindowOf(QStringLiteral("quillmark.exe"));
    // Iconic is the X name for a minimised window; the state is awaited because the window can be
    // found before the window manager has set it.
    EXPECT_TRUE(waitUntil(10s, [&] { return minimised.wmState() == QStringLiteral("Iconic"); })) << minimised.wmState().toStdString();
    EXPECT_FALSE(minimised.active());
}

TEST_F(WineWindows, AStartMaximisedShowsTheWindowMaximised)
{
    launchWindows({ QStringLiteral("start"), QStringLiteral("/max"), windowsFolder() + QStringLiteral("Quillmark.exe") });
    const Window maximised = waitForWindowOf(QStringLiteral("quillmark.exe"));
    // Maximised takes both directions, so the horizontal state is checked as well once the
    // vertical one has come.
    EXPECT_TRUE(waitUntil(10s, [&] { return maximised.netWmState().contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")); }))
        << maximised.netWmState().join(u' ').toStdString();
    EXPECT_TRUE(maximised.netWmState().contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")));
    screenshot(QStringLiteral("maximised"));
}

// The start asks for minimised with activation, and the window still comes up normal. Of the start
// states tested here, minimised without activation and maximised are the ones that are followed.
TEST_F(WineWindows, AnyOtherStartStateShowsTheWindowNormally)
{
    launchWindows({ QStringLiteral("start"), QStringLiteral("/min"), windowsFolder() + QStringLiteral("Quillmark.exe") });
    const Window normal = waitForWindowOf(QStringLiteral("quillmark.exe"));
    // Captions on the screen prove that the window is really shown, before its state and size are
    // read.
    waitForButtons(normal, quillmarkForm(), { QStringLiteral("Button1"), QStringLiteral("Button2") });
    EXPECT_EQ(normal.wmState(), QStringLiteral("Normal"));
    EXPECT_EQ(normal.clientRect().size(), quillmarkForm().clientSize());
}
