// The Windows programs as a user meets them, under Wine: Tarnwick.exe in C:\談話 室\, its script
// in the ANSI code page run by the system's own command interpreter, Quillmark.exe started by
// it, driven by real clicks and keys and checked on screenshots and on disk. Wine is the
// Windows here; the programs come from the Windows build (build-windows/bin, or
// E2E_WINDOWS_PROGRAMS_DIR) and run through scripts/wine-run.sh in a prefix of this test's own.

#include "Form.h"
#include "Ink.h"
#include "SessionTest.h"
#include "Window.h"
#include "tarnwick_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iconv.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

using namespace e2e;

namespace {

QString windowsPrograms()
{
    const QString folder = qEnvironmentVariable("E2E_WINDOWS_PROGRAMS_DIR");
    return folder.isEmpty() ? QStringLiteral(E2E_WINDOWS_PROGRAMS_DIR) : folder;
}

QString wineRun() { return QStringLiteral(E2E_SOURCE_DIR "/scripts/wine-run.sh"); }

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

class WineRoad : public SessionTest {
protected:
    // The programs' folder, C:\談話 室\, by its name and as Windows names it.
    static constexpr char folderName[] = "談話 室";
    static QString windowsFolder() { return QStringLiteral("C:\\談話 室\\"); }

    static void SetUpTestSuite()
    {
        const QFileInfo tarnwick(windowsPrograms() + QStringLiteral("/Tarnwick.exe"));
        if (!tarnwick.exists()) {
            skipReason() = "no Windows build at " + windowsPrograms().toStdString() + " (cmake --preset windows)";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty()) {
            skipReason() = "wine is not installed";
            return;
        }
        prefixHolder() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wine-road-XXXXXX"));
        const ToolResult prepared = tryTool(wineRun(), { prefix(), QStringLiteral("--prepare") },
            QProcessEnvironment::systemEnvironment(), std::chrono::seconds(120));
        if (!prepared.status.succeeded())
            prepareError() = "the Wine prefix could not be made: " + prepared.status.describe().toStdString() + " "
                + prepared.error.toStdString();
        stopWine();
    }

    static void TearDownTestSuite()
    {
        if (!prefixHolder())
            return;
        stopWine();
        prefixHolder().reset();
    }

    // Ends the prefix's wine server and with it Wine's own processes: they draw on the display
    // of the program that started them, and each test has a display of its own.
    static void stopWine()
    {
        tryTool(wineRun(), { prefix(), QStringLiteral("--stop") }, QProcessEnvironment::systemEnvironment());
    }

    void SetUp() override
    {
        if (!skipReason().empty())
            GTEST_SKIP() << skipReason();
        ASSERT_TRUE(prepareError().empty()) << prepareError();
        SessionTest::SetUp();
        files::removeTree(folder());
        files::makeDirectories(folder());
        for (const char* program : { "Tarnwick.exe", "Quillmark.exe" })
            files::copyFile((windowsPrograms() + u'/' + QString::fromLatin1(program)).toStdString(), folder() + program);
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        if (prefixHolder())
            stopWine();
    }

    static QString prefix() { return prefixHolder()->path(); }
    // The program folder C:\談話 室\ in the prefix, with a "/" at the end.
    static std::string folder() { return prefix().toStdString() + "/drive_c/" + folderName + "/"; }
    static std::string script() { return folder() + "Testbat.BAT"; }
    static std::string listing() { return folder() + "TestDir.TXT"; }

    // Starts Tarnwick.exe by its Windows path, from its own folder as the desktop does, and
    // waits for its painted window.
    void startTarnwick()
    {
        m_tarnwick = &session().launch(wineRun(), { prefix(), windowsFolder() + QStringLiteral("Tarnwick.exe") },
            session().environment(), QString::fromStdString(folder()));
        m_tarnwickWindow.emplace(Window::find(session(), m_tarnwick->pid(), QStringLiteral("Form1"), 40s));
        QImage shot;
        ASSERT_TRUE(waitForScreen(QStringLiteral("tarnwick"),
            [&](const QImage& screen) { return findInk(tarnwick().clientImage(screen), tarnwickButtonFace()).pixels >= 20; },
            shot, 20s))
            << "Tarnwick's window never showed its button";
    }

    const Window& tarnwick() const { return *m_tarnwickWindow; }
    static QRect tarnwickButtonFace() { return tarnwickForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4); }

    // The managed window titled title of a process of the program named by its executable's
    // file name in lower case, as Wine names the windows' class; none when there is none now.
    std::optional<Window> windowOfProgram(const QString& executable, const QString& title)
    {
        const ToolResult found = session().tryTool(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^%1$").arg(QRegularExpression::escape(executable)) });
        for (const QByteArray& line : found.output.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const ToolResult pid = session().tryTool(QStringLiteral("xprop"),
                { QStringLiteral("-id"), QString::fromLatin1(line.trimmed()), QStringLiteral("_NET_WM_PID") });
            const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("= (\\d+)")).match(QString::fromLatin1(pid.output));
            if (!number.hasMatch())
                continue;
            if (std::optional<Window> window = Window::tryFind(session(), number.captured(1).toLongLong(), title))
                return window;
        }
        return std::nullopt;
    }

    Window waitForQuillmark()
    {
        std::optional<Window> quillmark;
        EXPECT_TRUE(waitUntil(40s, [&] { return (quillmark = windowOfProgram(QStringLiteral("quillmark.exe"), QStringLiteral("Form1"))).has_value(); }, 100ms))
            << "Quillmark.exe never showed its window";
        if (!quillmark)
            throw std::runtime_error("no Quillmark window");
        return *quillmark;
    }

    // A message box of Tarnwick's, found by its caption.
    Window waitForBox(const QString& caption)
    {
        return Window::find(session(), m_tarnwick->pid(), caption, 40s);
    }

    void pressReturn(const Window& window)
    {
        session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window.id()) });
        session().tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
    }

    // Whether the window is closed: unmapped, or already destroyed.
    static bool gone(const Window& window)
    {
        try {
            return !window.viewable();
        } catch (const std::runtime_error&) {
            return true;
        }
    }

    // The script Tarnwick writes for C:\談話 室\, in the ANSI code page (932 in this prefix).
    static std::string expectedScript()
    {
        return inCodePage932("Quillmark.exe\r\nCD D:\\\r\nDIR>\"C:\\談話 室\\TestDir.TXT\"\r\nDEL %0\r\nEXIT\r\n");
    }

    // Runs the picture program's commands and closes it, checking its pictures on the way.
    void walkQuillmark(const QString& label);

    ChildProcess* m_tarnwick { nullptr };
    std::optional<Window> m_tarnwickWindow;

private:
    static std::unique_ptr<QTemporaryDir>& prefixHolder()
    {
        static std::unique_ptr<QTemporaryDir> holder;
        return holder;
    }
    static std::string& skipReason()
    {
        static std::string reason;
        return reason;
    }
    static std::string& prepareError()
    {
        static std::string error;
        return error;
    }
};

void WineRoad::walkQuillmark(const QString& label)
{
    const Window quillmark = waitForQuillmark();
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
    // Centred on the screen at its first show: the frame is Wine's, so only the horizontal
    // middle can be told exactly from outside.
    const QRect placed = quillmark.clientRect();
    EXPECT_LE(std::abs(placed.center().x() + 1 - session().screenSize().width() / 2), 1) << "at " << placed.x();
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

    tarnwick().click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
    walkQuillmark(QStringLiteral("first"));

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

    pressReturn(done);
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(done); })) << "Return did not close the box";
    EXPECT_TRUE(m_tarnwick->running());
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
    pressReturn(error);
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(error); })) << "Return did not close the error box";

    files::removeTree(script());
    tarnwick().click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
    walkQuillmark(QStringLiteral("second"));
    const Window done = waitForBox(QStringLiteral("バッチ処理"));
    screenshot(QStringLiteral("finished"));
    pressReturn(done);
    EXPECT_TRUE(waitUntil(10s, [&] { return gone(done); }));
    EXPECT_TRUE(files::exists(listing()));
    EXPECT_FALSE(files::exists(script()));
}
