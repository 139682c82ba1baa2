// The batch command of the Windows programs as a user meets it, under Wine: Tarnwick.exe in
// C:\談話 室\, its script in the ANSI code page run by the system's own command interpreter,
// Quillmark.exe started by it, driven by real clicks and keys and checked on screenshots and on
// disk.

#include "wine_session.h"

#include <iconv.h>

#include <set>

using namespace e2e;

namespace {

// UTF-8 text in code page 932, as the Japanese Windows writes its files.
std::string inCodePage932(const std::string& utf8)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == iconv_t(-1))
        throw std::runtime_error("no conversion to CP932 here");
    std::string in = utf8;
    std::string out(in.size() * 2 + 8, '\0');
    char* inPointer = in.data();
    size_t inLeft = in.size();
    char* outPointer = out.data();
    size_t outLeft = out.size();
    const size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == size_t(-1))
        throw std::runtime_error("not representable in CP932: " + utf8);
    out.resize(out.size() - outLeft);
    return out;
}

bool contains(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

class WineRoad : public WineSession {
protected:
    // Starts Tarnwick.exe by its Windows path and waits for its painted window.
    void startTarnwick()
    {
        m_tarnwick = &launchWindows({ windowsFolder() + QStringLiteral("Tarnwick.exe") });
        m_tarnwickWindow.emplace(Window::find(session(), m_tarnwick->pid(), QStringLiteral("Form1"), 40s));
        QImage shot;
        ASSERT_TRUE(waitForScreen(QStringLiteral("tarnwick"),
            [&](const QImage& screen) { return findInk(tarnwick().clientImage(screen), tarnwickButtonFace()).pixels >= 20; },
            shot, 20s))
            << "Tarnwick's window never showed its button";
    }

    const Window& tarnwick() const { return *m_tarnwickWindow; }
    static QRect tarnwickButtonFace() { return tarnwickForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4); }

    // A message box of Tarnwick's, found by its caption; it is owned by Tarnwick's window,
    // which the window manager sees as the window it is transient for.
    Window waitForBox(const QString& caption)
    {
        const Window box = Window::find(session(), m_tarnwick->pid(), caption, 40s);
        const QByteArray owner = session().tool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(box.id()), QStringLiteral("WM_TRANSIENT_FOR") });
        EXPECT_TRUE(owner.contains(QStringLiteral("0x%1").arg(tarnwick().id(), 0, 16).toLatin1())) << owner.toStdString();
        return box;
    }

    // The script Tarnwick writes for C:\談話 室\, in the ANSI code page (932 in this prefix).
    static std::string expectedScript()
    {
        return inCodePage932("Quillmark.exe\r\nCD D:\\\r\nDIR>\"C:\\談話 室\\TestDir.TXT\"\r\nDEL %0\r\nEXIT\r\n");
    }

    // Runs the picture program's commands and closes it, checking its pictures on the way.
    void walkQuillmark(const QString& label);
    void walkQuillmark(const QString& label, const Window& quillmark);

    ChildProcess* m_tarnwick { nullptr };
    std::optional<Window> m_tarnwickWindow;
};

void WineRoad::walkQuillmark(const QString& label)
{
    const Window quillmark = waitForWindowOf(QStringLiteral("quillmark.exe"));
    walkQuillmark(label, quillmark);
}

void WineRoad::walkQuillmark(const QString& label, const Window& quillmark)
{
    const QRect button1 = quillmarkForm().bounds(QStringLiteral("Button1"));
    const QRect button2 = quillmarkForm().bounds(QStringLiteral("Button2"));
    const QSize client = quillmarkForm().clientSize();
    const std::vector<QRect> buttons { button1.adjusted(-2, -2, 2, 2), button2.adjusted(-2, -2, 2, 2) };
    const QRect face(QPoint(0, 0), client);

    QImage shot;
    ASSERT_TRUE(waitForScreen(label + QStringLiteral("-shown"),
        [&](const QImage& screen) { return findInk(quillmark.clientImage(screen), button1.adjusted(4, 4, -4, -4)).pixels >= 20; }, shot, 20s))
        << "Quillmark's buttons were never drawn";
    EXPECT_EQ(quillmark.clientRect().size(), client);
    EXPECT_TRUE(findInk(quillmark.clientImage(shot), face, buttons).empty()) << "the image view starts empty";

    // 作成: the text at the window's top-left corner, in a view of the text's own size.
    quillmark.click(button1.center());
    Ink plain;
    ASSERT_TRUE(waitForScreen(label + QStringLiteral("-made"),
        [&](const QImage& screen) { return !(plain = findInk(quillmark.clientImage(screen), face, buttons)).empty(); }, shot))
        << "作成 drew nothing";
    plain = findInk(quillmark.clientImage(shot), face, buttons);
    // The text is centred in a rectangle of its own extent: the first glyph's bearing is all
    // that stands between it and the corner.
    EXPECT_LE(plain.bounds.left(), 8);
    EXPECT_LE(plain.bounds.top(), 8);
    EXPECT_LT(plain.bounds.right(), 110) << "three characters of 20 points";
    EXPECT_LT(plain.bounds.bottom(), 36);
    EXPECT_GT(plain.bounds.width(), 60);

    // 拡大表示: the same picture replayed into 230 × 130 at the same corner. Wine draws the
    // stretched glyphs at the vertical scale in both directions (they overlap; real Windows
    // scales each direction on its own), so what is checked is the frame the picture fills and
    // the height of its ink.
    quillmark.click(button2.center());
    Ink stretched;
    ASSERT_TRUE(waitForScreen(label + QStringLiteral("-stretched"),
        [&](const QImage& screen) { return (stretched = findInk(quillmark.clientImage(screen), face, buttons)).bounds.height() > 2 * plain.bounds.height(); },
        shot))
        << "拡大表示 did not stretch the picture";
    stretched = findInk(quillmark.clientImage(shot), face, buttons);
    const QRect view(0, 0, 230, 130);
    EXPECT_TRUE(view.contains(stretched.bounds)) << "ink outside the view";
    EXPECT_TRUE(findInk(quillmark.clientImage(shot), face, { view, buttons[0], buttons[1] }).empty()) << "ink outside the view";
    EXPECT_LE(stretched.bounds.left(), 3 * plain.bounds.left() + 3) << "the bearing grows with the width";
    EXPECT_GT(stretched.bounds.right(), 150) << "the picture spans the view's width";
    const double heightScale = double(stretched.bounds.height()) / plain.bounds.height();
    EXPECT_NEAR(heightScale, 130.0 / 29.0, 0.8) << "ink " << plain.bounds.height() << " → " << stretched.bounds.height();

    // The script waits for Quillmark: it is there, in the code page, while the window is open.
    EXPECT_EQ(files::readFile(script()).value_or("(none)"), expectedScript());

    quillmark.requestClose();
    EXPECT_TRUE(waitUntil(20s, [&] { return gone(quillmark); })) << "Quillmark's window did not close";
}

}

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
