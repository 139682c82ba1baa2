// Both programs on a Wayland desktop: Weston, driven by real input through its seat. Natively
// (no X display there) they start quietly and draw exactly what they draw on X11, and Tarnwick
// runs its whole road; the box's caption is whole under the toolkit's own title bar. Where
// the desktop also offers XWayland, they go through it, and their windows are centred there.

#include "Form.h"
#include "Ink.h"
#include "Programs.h"
#include "SessionTest.h"
#include "WestonSession.h"
#include "Window.h"
#include "tarnwick_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace e2e;

namespace {

// What the programs draw on X11 (Xvfb and openbox), client area by client area: the answer
// that the same programs on Wayland must equal pixel for pixel.
struct X11Drawing {
    QImage tarnwick;
    QImage quillmark;
    QImage created;
    QImage enlarged;
};

QRect quillmarkButton(const char* name) { return quillmarkForm().bounds(QString::fromLatin1(name)); }
QRect tarnwickButton() { return tarnwickForm().bounds(QStringLiteral("Button1")); }

QImage settledClient(const XSession& session, const Window& window, const std::function<bool(const QImage&)>& drawn)
{
    session.movePointer(QPoint(session.screenSize().width() - 1, session.screenSize().height() - 1));
    QImage shot;
    if (!session.waitForScreen([&](const QImage& screen) { return drawn(window.clientImage(screen)); }, shot))
        throw std::runtime_error("a window on X11 was never drawn as expected");
    return window.clientImage(shot);
}

// The largest difference of any colour channel between two drawings of the same size (256
// where the sizes differ).
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
        }
    return largest;
}

// Wayland's buffers have an alpha channel where X11's have none, and the toolkit blends the
// edges of the picture's outlines into them with other roundings: the edges may differ by a
// few levels, nothing else.
constexpr int edgeTolerance = 24;

bool hasInk(const QImage& client, const QRect& area) { return !findInk(client, area).empty(); }

// The picture's ink, the buttons left out.
Ink pictureInk(const QImage& client)
{
    return findInk(client, client.rect(),
        { quillmarkButton("Button1").adjusted(-2, -2, 2, 2), quillmarkButton("Button2").adjusted(-2, -2, 2, 2) });
}

const X11Drawing& x11Drawing()
{
    static const X11Drawing drawing = [] {
        X11Drawing taken;
        XSession x11;
        ChildProcess& tarnwick = x11.launch(programPath(QStringLiteral("Tarnwick")));
        const Window tarnwickWindow = Window::find(x11, tarnwick.pid(), QStringLiteral("Form1"));
        taken.tarnwick = settledClient(x11, tarnwickWindow, [](const QImage& client) {
            return findInk(client, tarnwickButton().adjusted(4, 4, -4, -4)).pixels >= 20;
        });
        ChildProcess& quillmark = x11.launch(programPath(QStringLiteral("Quillmark")));
        const Window window = Window::find(x11, quillmark.pid(), QStringLiteral("Form1"));
        const auto buttons = [](const QImage& client) {
            return hasInk(client, quillmarkButton("Button1")) && hasInk(client, quillmarkButton("Button2"));
        };
        taken.quillmark = settledClient(x11, window, buttons);
        window.click(quillmarkButton("Button1").center());
        taken.created = settledClient(x11, window, [&](const QImage& client) { return buttons(client) && !pictureInk(client).empty(); });
        window.click(quillmarkButton("Button2").center());
        taken.enlarged = settledClient(x11, window,
            [&](const QImage& client) { return buttons(client) && pictureInk(client).bounds.width() > 120; });
        return taken;
    }();
    return drawing;
}

// The columns of a strip of the screen (a title bar) that hold ink, in runs: ink less than
// gap columns apart counts as one run (the glyphs of a caption, one button's mark).
std::vector<QRect> inkRuns(const QImage& strip, int gap = 8)
{
    std::vector<QRect> runs;
    for (int x = 0; x < strip.width(); ++x) {
        const Ink column = findInk(strip, QRect(x, 0, 1, strip.height()));
        if (column.empty())
            continue;
        if (!runs.empty() && x - runs.back().right() < gap)
            runs.back() |= column.bounds;
        else
            runs.push_back(column.bounds);
    }
    return runs;
}

// The caption in a title bar: the run of ink nearest the bar's middle, where the caption is
// centred.
QRect captionInk(const QImage& titleBar)
{
    const std::vector<QRect> runs = inkRuns(titleBar);
    QRect nearest;
    int distance = titleBar.width();
    for (const QRect& run : runs) {
        const int from = run.contains(titleBar.width() / 2, run.center().y()) ? 0 : std::abs(run.center().x() - titleBar.width() / 2);
        if (from < distance) {
            distance = from;
            nearest = run;
        }
    }
    return nearest;
}

// The windows on Weston's screen, largest first; the pointer is too small to count.
std::vector<QRect> windowsOn(const QImage& screen)
{
    std::vector<QRect> windows;
    for (const QRect& surface : surfaces(screen, WestonSession::background))
        if (surface.width() > 40 && surface.height() > 40)
            windows.push_back(surface);
    return windows;
}

class WaylandDesktop : public SessionTest {
protected:
    XSession::Options sessionOptions() const override { return WestonSession::hostOptions(); }

    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_NO_THROW(x11Drawing());
        ASSERT_TRUE(m_folder.isValid());
        m_programs = m_folder.filePath(QStringLiteral("bin")).toStdString() + "/";
        m_current = m_folder.filePath(QStringLiteral("current")).toStdString();
        files::makeDirectories(m_programs);
        files::makeDirectories(m_current);
        for (const char* program : { "Tarnwick", "Quillmark" })
            files::copyFile(programPath(QString::fromLatin1(program)).toStdString(), m_programs + program);
        files::copyFile(interpreterPath().toStdString(), m_programs + "batchcmd");
    }

    void startWeston(bool xwayland) { m_weston.emplace(session(), WestonSession::Options { xwayland }); }
    WestonSession& weston() { return *m_weston; }

    // Starts a program of the test's program folder from the current directory, with that
    // folder first on PATH, as the desktop would.
    ChildProcess& start(const char* program)
    {
        QProcessEnvironment environment = weston().environment();
        environment.insert(QStringLiteral("PATH"),
            QString::fromStdString(m_programs) + u':' + environment.value(QStringLiteral("PATH")));
        return weston().launchUnderTest(QString::fromStdString(m_programs + program), {}, environment,
            QString::fromStdString(m_current));
    }

    // Waits until the screen shows client somewhere and has settled; where it shows it.
    std::optional<QPoint> waitForClient(const QString& label, const QImage& client, Clock::duration timeout = 15s)
    {
        weston().pointerAside();
        std::optional<QPoint> found;
        QImage shot;
        session().waitForScreen([&](const QImage& screen) { return (found = findImage(screen, client)).has_value(); }, shot, timeout);
        screenshot(label);
        return found;
    }

    // Waits until the client area at origin shows expected, but for the edges of outlines
    // (edgeTolerance).
    bool waitForDrawing(const QString& label, QPoint origin, const QImage& expected)
    {
        weston().pointerAside();
        QImage shot;
        const bool drawn = session().waitForScreen([&](const QImage& screen) {
            return largestDifference(screen.copy(QRect(origin, expected.size())), expected) <= edgeTolerance;
        }, shot);
        screenshot(label);
        if (!drawn) {
            ADD_FAILURE() << label.toStdString() << ": differs from X11 by up to "
                          << largestDifference(shot.copy(QRect(origin, expected.size())), expected) << " levels";
            keep(label + QStringLiteral("-shown"), shot.copy(QRect(origin, expected.size())));
            keep(label + QStringLiteral("-on-x11"), expected);
        }
        return drawn;
    }

    // The window (decoration included) around a point of the screen.
    std::optional<QRect> surfaceAround(const QImage& screen, QPoint inside) const
    {
        for (const QRect& surface : surfaces(screen, WestonSession::background))
            if (surface.contains(inside))
                return surface;
        return std::nullopt;
    }

    // Closes a native window with the close button of its title bar, the rightmost mark in
    // it, and waits for done. A click that went astray under load is tried again.
    bool closeByTitleBar(QPoint clientOrigin, const std::function<bool()>& done)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            weston().pointerAside();
            const QImage shot = screenshot(QStringLiteral("before-close"));
            const std::optional<QRect> outer = surfaceAround(shot, clientOrigin);
            if (!outer)
                return waitUntil(10s, done); // closed, and ending
            // The bar without the frame's edges.
            const QRect bar(outer->left() + 4, outer->top() + 2, outer->width() - 8, clientOrigin.y() - outer->top() - 4);
            const std::vector<QRect> marks = inkRuns(shot.copy(bar), 3);
            if (marks.empty()) {
                ADD_FAILURE() << "no title bar above the window";
                return false;
            }
            weston().click(bar.topLeft() + marks.back().center());
            if (waitUntil(4s, done))
                return true;
        }
        return false;
    }

    const std::string& programFolder() const { return m_programs; }
    const std::string& currentDirectory() const { return m_current; }

private:
    QTemporaryDir m_folder;
    std::string m_programs;
    std::string m_current;
    std::optional<WestonSession> m_weston;
};

}

TEST_F(WaylandDesktop, QuillmarkStartsNativelyQuietAndDrawsAsOnX11)
{
    startWeston(false);
    ChildProcess& quillmark = start("Quillmark");
    const std::optional<QPoint> origin = waitForClient(QStringLiteral("start"), x11Drawing().quillmark);
    ASSERT_TRUE(origin) << "Quillmark's window never showed what it shows on X11";

    weston().click(*origin + quillmarkButton("Button1").center());
    EXPECT_TRUE(waitForDrawing(QStringLiteral("created"), *origin, x11Drawing().created))
        << "作成 draws otherwise than on X11";
    weston().click(*origin + quillmarkButton("Button2").center());
    EXPECT_TRUE(waitForDrawing(QStringLiteral("enlarged"), *origin, x11Drawing().enlarged))
        << "拡大表示 draws otherwise than on X11";

    ASSERT_TRUE(closeByTitleBar(*origin, [&] { return quillmark.waitForExit(100ms).has_value(); }))
        << "Quillmark did not end when its window was closed";
    const std::optional<ExitStatus> status = quillmark.waitForExit(1s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->succeeded()) << status->describe().toStdString();
    EXPECT_EQ(quillmark.standardError(), QByteArray());
}

TEST_F(WaylandDesktop, TarnwickRunsItsWholeRoadNativelyAndItsBoxShowsTheWholeCaption)
{
    startWeston(false);
    // The toolkit's own box with this caption and a text so long that nothing can cut the
    // caption, alone on the desktop: how the whole caption looks in this title bar.
    QTemporaryDir reference;
    QFile text(reference.filePath(QStringLiteral("text")));
    const std::u16string wide = u"終了しました" + std::u16string(30, u'ー');
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(reinterpret_cast<const char*>(wide.data()), qint64(wide.size() * sizeof(char16_t)));
    text.close();
    ChildProcess& referenceBox = weston().launch(QStringLiteral(E2E_REFERENCE_BOX),
        { QStringLiteral("バッチ処理"), QStringLiteral("none"), text.fileName() });
    std::optional<QRect> wideBox;
    QImage wideShot;
    weston().pointerAside();
    ASSERT_TRUE(session().waitForScreen([&](const QImage& screen) {
        const std::vector<QRect> shown = windowsOn(screen);
        if (!shown.empty() && shown.front().width() > 300)
            wideBox = shown.front();
        return wideBox.has_value();
    }, wideShot, 15s)) << "the reference box did not show";
    keep(QStringLiteral("reference-box"), wideShot);
    referenceBox.stop();
    ASSERT_TRUE(waitUntil(5s, [&] { return windowsOn(weston().screenshot()).empty(); }));

    files::writeFile(currentDirectory() + "/note.txt", "in the current directory\n");
    ChildProcess& tarnwick = start("Tarnwick");
    const std::optional<QPoint> origin = waitForClient(QStringLiteral("start"), x11Drawing().tarnwick);
    ASSERT_TRUE(origin) << "Tarnwick's window never showed what it shows on X11";

    weston().click(*origin + tarnwickButton().center());
    const std::optional<QPoint> quillmark = waitForClient(QStringLiteral("quillmark"), x11Drawing().quillmark);
    ASSERT_TRUE(quillmark) << "the batch showed no Quillmark";
    EXPECT_FALSE(files::exists(programFolder() + "TestDir.TXT")) << "a listing before the script's third line";
    weston().click(*quillmark + quillmarkButton("Button1").center());
    EXPECT_TRUE(waitForDrawing(QStringLiteral("created"), *quillmark, x11Drawing().created));
    weston().click(*quillmark + quillmarkButton("Button2").center());
    EXPECT_TRUE(waitForDrawing(QStringLiteral("enlarged"), *quillmark, x11Drawing().enlarged));
    const std::vector<pid_t> started = grandchildrenOf(pid_t(tarnwick.pid()));
    ASSERT_EQ(started.size(), 1u) << "the script runs " << started.size() << " programs";
    ASSERT_TRUE(closeByTitleBar(*quillmark, [&] { return childrenOf(pid_t(tarnwick.pid())).empty(); }))
        << "the script did not end when Quillmark was closed";

    // The box: a new window, its caption whole between the title bar's icon and buttons, as
    // wide as in a box so wide that nothing can clip it.
    std::optional<QRect> box;
    QImage shot;
    weston().pointerAside();
    ASSERT_TRUE(session().waitForScreen([&](const QImage& screen) {
        box.reset();
        for (const QRect& surface : surfaces(screen, WestonSession::background))
            if (!surface.contains(*origin) && surface.width() > 100)
                box = surface;
        return box.has_value();
    }, shot, 15s)) << "no box after Quillmark was closed";
    screenshot(QStringLiteral("box"));
    const int bar = origin->y() - surfaceAround(shot, *origin)->top();
    const QRect caption = captionInk(shot.copy(QRect(box->topLeft(), QSize(box->width(), bar))));

    const QRect wholeCaption = captionInk(wideShot.copy(QRect(wideBox->topLeft(), QSize(wideBox->width(), bar))));
    EXPECT_GT(wholeCaption.width(), 40);
    EXPECT_EQ(caption.size(), wholeCaption.size()) << "the box's caption is cut: " << caption.width() << " of "
                                                   << wholeCaption.width() << " pixels";

    // Return, with the box in front: a click on its face first, as a user makes sure of it.
    weston().click(QPoint(box->left() + 12, box->center().y()));
    weston().key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForDrawing(QStringLiteral("enabled-again"), *origin, x11Drawing().tarnwick))
        << "Tarnwick is not drawn enabled after the box";
    EXPECT_TRUE(waitUntil(5s, [&] { return surfaceAround(weston().screenshot(), box->center()) != box; }))
        << "Return did not close the box";

    const std::optional<std::string> listing = files::readFile(programFolder() + "TestDir.TXT");
    ASSERT_TRUE(listing) << "no listing was written";
    EXPECT_NE(listing->find(" note.txt\r\n"), std::string::npos) << *listing;
    EXPECT_FALSE(files::exists(programFolder() + "Testbat.BAT")) << "the script did not delete itself";
    EXPECT_TRUE(tarnwick.running());
    EXPECT_EQ(tarnwick.standardError(), QByteArray());
}

TEST_F(WaylandDesktop, ThroughXWaylandTheWindowsAreCentred)
{
    startWeston(true);
    ASSERT_NE(weston().xwayland(), nullptr);
    const XDisplay& x = *weston().xwayland();
    ChildProcess& tarnwick = start("Tarnwick");
    // Found as an X window: the program chose XWayland.
    const Window window = Window::find(x, tarnwick.pid(), QStringLiteral("Form1"));
    const std::optional<QPoint> origin = waitForClient(QStringLiteral("start"), x11Drawing().tarnwick);
    ASSERT_TRUE(origin) << "Tarnwick's window never showed what it shows on X11";
    EXPECT_EQ(*origin, window.clientRect().topLeft()) << "XWayland's coordinates are not the screen's";

    // Weston's X window manager reports no frame, so the client area itself is centred; a
    // window the compositor placed would be anywhere.
    const auto expectCentred = [&](const QRect& client, const char* name) {
        const QPoint centre(weston().screenSize().width() / 2, weston().screenSize().height() / 2);
        EXPECT_LE(std::abs(client.center().x() - centre.x()), 32) << name << " at " << client.x() << "," << client.y();
        EXPECT_LE(std::abs(client.center().y() - centre.y()), 32) << name << " at " << client.x() << "," << client.y();
    };
    expectCentred(QRect(*origin, x11Drawing().tarnwick.size()), "Tarnwick");

    weston().click(*origin + tarnwickButton().center());
    const std::optional<QPoint> quillmark = waitForClient(QStringLiteral("quillmark"), x11Drawing().quillmark);
    ASSERT_TRUE(quillmark) << "the batch showed no Quillmark";
    expectCentred(QRect(*quillmark, x11Drawing().quillmark.size()), "Quillmark");
    EXPECT_EQ(tarnwick.standardError(), QByteArray());
}

// Whether the compositor lets an X program bring its window to the front: two probe windows,
// the second over the first, and the first asks to be raised as Tarnwick does. Weston 10's X
// window manager ignores such requests (and Weston offers no xdg-activation), so there only
// the compositor decides which window is in front.
bool compositorRaisesOnRequest(XSession& host, const XDisplay& x, const QString& clicks)
{
    ChildProcess& below = host.launch(QStringLiteral(E2E_PROBE_WINDOW), { clicks, QStringLiteral("100"), QStringLiteral("100") }, x.environment());
    const Window first = Window::find(x, below.pid(), QStringLiteral("Probe"));
    ChildProcess& above = host.launch(QStringLiteral(E2E_PROBE_WINDOW), { clicks, QStringLiteral("100"), QStringLiteral("100") }, x.environment());
    const Window second = Window::find(x, above.pid(), QStringLiteral("Probe"));
    const auto secondInFront = [&] { return x.tool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW") }).contains(QByteArray::number(qulonglong(second.id()), 16)); };
    waitUntil(5s, secondInFront);
    x.tool(QStringLiteral("xdotool"), { QStringLiteral("windowraise"), QString::number(first.id()) });
    x.tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QString::number(first.id()) });
    const bool raised = waitUntil(3s, [&] { return first.active(); });
    above.stop();
    below.stop();
    return raised;
}

TEST_F(WaylandDesktop, ThroughXWaylandTarnwickComesToTheFrontAfterTheBox)
{
    startWeston(true);
    const XDisplay& x = *weston().xwayland();
    QTemporaryDir probeFiles;
    if (!compositorRaisesOnRequest(session(), x, probeFiles.filePath(QStringLiteral("clicks"))))
        GTEST_SKIP() << "this compositor does not bring an X window to the front on its request";

    ChildProcess& tarnwick = start("Tarnwick");
    const Window window = Window::find(x, tarnwick.pid(), QStringLiteral("Form1"));
    const std::optional<QPoint> origin = waitForClient(QStringLiteral("start"), x11Drawing().tarnwick);
    ASSERT_TRUE(origin);
    weston().click(*origin + tarnwickButton().center());
    std::vector<pid_t> started;
    ASSERT_TRUE(waitUntil(15s, [&] { return !(started = grandchildrenOf(pid_t(tarnwick.pid()))).empty(); }));
    const Window quillmark = Window::find(x, started.front(), QStringLiteral("Form1"));

    // Another program's window over Tarnwick, in front, when Quillmark is closed.
    ChildProcess& probe = session().launch(QStringLiteral(E2E_PROBE_WINDOW),
        { probeFiles.filePath(QStringLiteral("clicks")), QString::number(origin->x()), QString::number(origin->y()) },
        x.environment());
    const Window probeWindow = Window::find(x, probe.pid(), QStringLiteral("Probe"));
    ASSERT_TRUE(waitUntil(5s, [&] { return probeWindow.active(); }));
    // Quillmark closed with the close button of the frame Weston draws around X windows, at
    // the right end of the title bar, 13 pixels in and above the client area.
    const QRect client = quillmark.clientRect();
    weston().click(QPoint(client.right() - 13, client.top() - 13));

    std::optional<Window> box;
    ASSERT_TRUE(waitUntil(15s, [&] {
        for (const Window& candidate : Window::all(x, tarnwick.pid()))
            if (candidate.id() != window.id())
                box = candidate;
        return box.has_value();
    })) << "no box after Quillmark was closed";
    weston().key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(5s, [&] { return window.active(); })) << "Tarnwick's window is not in front after the box";
    EXPECT_TRUE(waitForDrawing(QStringLiteral("in-front"), *origin, x11Drawing().tarnwick))
        << "Tarnwick's window is not shown whole after the box";
}
