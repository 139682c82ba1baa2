// Tarnwick's road on each desktop Debian ships, each with its own session bus and its window
// manager's own defaults: the windows appear centred and are never moved after they first
// appear, Quillmark comes to the front when it starts, and when the batch ends with another
// program in front, the box comes in front of it, owned by Tarnwick, with the keyboard focus,
// Tarnwick raised behind it. Where a desktop does not composite, the covered window is painted
// again while it waits. What a desktop's own policy forbids is named in the table below, and
// only that step is left out there.

#include "Form.h"
#include "FrameWatch.h"
#include "Ink.h"
#include "NestedCompositor.h"
#include "Programs.h"
#include "ScreenRecorder.h"
#include "SessionTest.h"
#include "WestonSession.h"
#include "Window.h"
#include "tarnwick_files.h"
#include "tarnwick_session.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

// The steps of the road that a desktop's policy may forbid.
enum class Step {
    QuillmarkInFront,
    BoxInFront,
    BoxHasFocus,
    TarnwickRaised,
    // Quillmark moved off the waiting Tarnwick, which is then seen with its button greyed.
    UncoverWhileWaiting,
};

const char* stepName(Step step)
{
    switch (step) {
    case Step::QuillmarkInFront:
        return "Quillmark in front when it starts";
    case Step::BoxInFront:
        return "the box in front of another program";
    case Step::BoxHasFocus:
        return "the box with the keyboard focus";
    case Step::TarnwickRaised:
        return "Tarnwick raised in front of another program";
    case Step::UncoverWhileWaiting:
        return "the waiting window uncovered and seen greyed";
    }
    return "?";
}

enum class Compositor {
    None, // an X11 desktop: the window manager on the virtual display
    Mutter, // mutter as a Wayland display server, the programs on its XWayland
    Weston, // Weston, the programs on its XWayland
};

struct Desktop {
    const char* name;
    WindowManager windowManager;
    Compositor compositor;
    // The steps this desktop's own policy forbids, each with that policy.
    std::map<Step, const char*> forbidden;
    // Where the window manager reports no frame extents, why: a program cannot centre what
    // it does not know, and the client area's centre is checked to within 32 pixels.
    const char* noFrameExtents { nullptr };
    // Where the X positions of frames only follow what the compositor shows, why: moves of
    // them are told, and the screen's recording is what counts.
    const char* positionsFollowTheCompositor { nullptr };
    // Where the window manager does not close a window on a taskbar's request, why: it is
    // closed with its title bar's close button, this far from the client area's top right.
    const char* noCloseRequest { nullptr };
    QPoint closeButton {};
    // Where it publishes no stacking order (_NET_CLIENT_LIST_STACKING), why: "in front" is
    // then the active window only.
    const char* noStackingOrder { nullptr };
    // Options of the window manager beside its defaults.
    QStringList windowManagerArguments {};
};

std::ostream& operator<<(std::ostream& out, const Desktop& desktop) { return out << desktop.name; }

const char* westonMovesNothing = "Weston 10's X window manager ignores a program's requests to raise or move a window";

const Desktop desktops[] = {
    { "openbox", WindowManager::Openbox, Compositor::None, {} },
    { "xfwm4", WindowManager::Xfwm4, Compositor::None, {} },
    // Xfce with its compositor turned off, as its settings offer: the covered window is
    // painted again by Tarnwick itself.
    { .name = "xfwm4_no_compositor", .windowManager = WindowManager::Xfwm4, .compositor = Compositor::None, .forbidden = {},
        .windowManagerArguments = { QStringLiteral("--compositor=off") } },
    { "kwin_x11", WindowManager::KWin, Compositor::None, {} },
    { "mutter_x11", WindowManager::Mutter, Compositor::None, {} },
    { "mutter_wayland", WindowManager::None, Compositor::Mutter, {} },
    { "weston_xwayland", WindowManager::None, Compositor::Weston,
        { { Step::TarnwickRaised, westonMovesNothing }, { Step::BoxInFront, westonMovesNothing },
            { Step::BoxHasFocus, "Weston 10 gives its seat's keyboard to the surface it activates itself, not to the X focus" },
            { Step::UncoverWhileWaiting, westonMovesNothing } },
        "Weston 10's X window manager reports no frame extents",
        "Weston 10 shows X windows where its compositor puts them; its X window manager moves their frames there after the map",
        "Weston 10's X window manager does not close a window on a taskbar's request (_NET_CLOSE_WINDOW)", QPoint(-13, -13),
        "Weston 10's X window manager publishes no stacking order" },
};

QString desktopProgram(const Desktop& desktop)
{
    switch (desktop.compositor) {
    case Compositor::Mutter:
        return QStringLiteral("mutter");
    case Compositor::Weston:
        return QStringLiteral("weston");
    case Compositor::None:
        break;
    }
    return windowManagerProgram(desktop.windowManager);
}

QRect tarnwickButton() { return TarnwickSession::button(); }
bool buttonLooksEnabled(const QImage& client) { return TarnwickSession::buttonLooksEnabled(client); }
bool buttonLooksDisabled(const QImage& client) { return TarnwickSession::buttonLooksDisabled(client); }

// The window that WM_TRANSIENT_FOR of window names, 0 for none.
unsigned long transientFor(const XDisplay& x, const Window& window)
{
    const QByteArray line = x.tool(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window.id()), QStringLiteral("WM_TRANSIENT_FOR") });
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("window id # (0x[0-9a-fA-F]+)")).match(QString::fromLatin1(line));
    return match.hasMatch() ? match.captured(1).toULong(nullptr, 16) : 0;
}

class DesktopRoad : public SessionTest, public ::testing::WithParamInterface<Desktop> {
protected:
    XSession::Options sessionOptions() const override
    {
        XSession::Options options;
        if (GetParam().compositor != Compositor::None)
            options = NestedCompositor::hostOptions();
        else
            options.windowManager = GetParam().windowManager;
        options.windowManagerArguments = GetParam().windowManagerArguments;
        options.sessionBus = true;
        return options;
    }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(desktopProgram(GetParam())).isEmpty())
            GTEST_SKIP() << desktopProgram(GetParam()).toStdString() << " is not installed (scripts/setup.sh --tests installs it)";
        SessionTest::SetUp();
        if (GetParam().compositor == Compositor::Mutter)
            m_compositor = std::make_unique<MutterSession>(session());
        else if (GetParam().compositor == Compositor::Weston)
            m_compositor = std::make_unique<WestonSession>(session(), WestonSession::Options { true });
        ASSERT_TRUE(m_folder.isValid());
        m_programs = m_folder.filePath(QStringLiteral("bin")).toStdString() + "/";
        m_current = m_folder.filePath(QStringLiteral("current")).toStdString();
        files::makeDirectories(m_programs);
        files::makeDirectories(m_current);
        files::writeFile(m_current + "/note.txt", "in the current directory\n");
        for (const char* program : { "Tarnwick", "Quillmark" })
            files::copyFile(programPath(QString::fromLatin1(program)).toStdString(), m_programs + program);
        files::copyFile(interpreterPath().toStdString(), m_programs + "batchcmd");
    }

    // The X display the programs show their windows on.
    const XDisplay& x() { return m_compositor ? *m_compositor->xwayland() : static_cast<const XDisplay&>(session()); }
    QSize screenSize() { return m_compositor ? m_compositor->screenSize() : session().screenSize(); }

    ChildProcess& startTarnwick()
    {
        QProcessEnvironment environment = x().environment();
        environment.insert(QStringLiteral("PATH"), QString::fromStdString(m_programs) + u':' + environment.value(QStringLiteral("PATH")));
        return session().launchUnderTest(QString::fromStdString(m_programs + "Tarnwick"), {}, environment, QString::fromStdString(m_current));
    }

    void launchProbe(ChildProcess*& probe, const QString& clicks)
    {
        probe = &session().launch(QStringLiteral(E2E_PROBE_WINDOW), { clicks }, x().environment());
    }

    // Whether the desktop's policy forbids step; says so by name when it does.
    bool forbidden(Step step)
    {
        const auto found = GetParam().forbidden.find(step);
        if (found == GetParam().forbidden.end())
            return false;
        note(stepName(step), found->second);
        return true;
    }

    // Says what of a step is left out on this desktop, and why.
    void note(const char* step, const char* why)
    {
        std::cout << "[  POLICY  ] " << GetParam().name << ": \"" << step << "\" not checked: " << why << '\n';
        RecordProperty(step, std::string("not checked: ") + why);
    }

    // Whether a is in front of b: above it in the stacking order, where the desktop publishes one.
    bool inFront(const Window& a, const Window& b)
    {
        if (GetParam().noStackingOrder) {
            note("the stacking order", GetParam().noStackingOrder);
            return true;
        }
        return stackedAbove(x(), a, b);
    }

    // The pointer out of the way, so that a compositor that draws it draws it in no window.
    void pointerAside()
    {
        if (m_compositor)
            m_compositor->pointerAside();
        else
            session().movePointer(QPoint(session().screenSize().width() - 1, session().screenSize().height() - 1));
    }

    // A window that the watch saw appear: not moved since it first appeared, and where asked,
    // centred on the screen (its frame as the window manager reports it); waits a while after
    // the first map for a late move.
    // Returns when the watch heard that the window appeared.
    Clock::time_point expectAppearedWhereItStays(FrameWatch& watch, const Window& window, const char* name, bool centredOnScreen = true)
    {
        std::optional<FrameWatch::TopLevel> frame;
        if (!watch.pollUntil(10s, [&] { return (frame = watch.frameOf(window.id())) && frame->atMap; })) {
            ADD_FAILURE() << name << " never appeared";
            return Clock::now();
        }
        watch.pollUntil(1500ms, [] { return false; });
        frame = watch.frameOf(window.id());
        if (!frame || !frame->atMap) {
            ADD_FAILURE() << name << " is gone";
            return Clock::now();
        }
        // The window manager builds a frame up after its map (KWin maps it at 1 × 1, mutter at
        // the client's size) and sizes it in the same step: the window appears once its frame
        // has the size it keeps (the windows here keep their size).
        const QSize kept = frame->geometry.size();
        QRect shown = *frame->atMap;
        bool appeared = shown.size() == kept;
        Clock::time_point appearedAt = frame->mappedAt;
        int moves = 0;
        for (const FrameWatch::TopLevel::Move& moved : frame->movesAfterMap) {
            const QRect before = shown;
            shown = moved.to;
            if (!appeared) {
                appeared = shown.size() == kept;
                appearedAt = frame->mappedAt + moved.afterMap;
                if (appeared)
                    std::cout << "[  PLACED  ] " << GetParam().name << ": " << name << " mapped at " << frame->atMap->x() << ","
                              << frame->atMap->y() << " " << frame->atMap->width() << " × " << frame->atMap->height() << ", first at its size at "
                              << shown.x() << "," << shown.y() << " " << shown.width() << " × " << shown.height() << '\n';
                continue;
            }
            if (moved.to.topLeft() == before.topLeft())
                continue; // a new size in the same place
            if (GetParam().positionsFollowTheCompositor) {
                std::cout << "[  PLACED  ] " << GetParam().name << ": " << name << "'s frame moved to " << shown.x() << "," << shown.y()
                          << ": " << GetParam().positionsFollowTheCompositor << '\n';
                continue;
            }
            ++moves;
            ADD_FAILURE() << name << " was moved after it first appeared, from " << before.x() << "," << before.y() << " to "
                          << shown.x() << "," << shown.y() << ", " << std::chrono::duration<double, std::milli>(moved.afterMap).count()
                          << " ms after its map" << (moved.withMap ? " (heard with the map)" : "");
        }
        const QPoint placed = shown.topLeft();
        const QRect outer = window.outerRect();
        const QPoint centred((screenSize().width() - outer.width()) / 2, (screenSize().height() - outer.height()) / 2);
        if (centredOnScreen && GetParam().noFrameExtents) {
            note("centred with its frame", GetParam().noFrameExtents);
            const QPoint off = outer.center() - QPoint(screenSize().width() / 2, screenSize().height() / 2);
            EXPECT_TRUE(std::abs(off.x()) <= 32 && std::abs(off.y()) <= 32)
                << name << "'s client area of " << outer.width() << " × " << outer.height() << " is at " << outer.x() << "," << outer.y();
        } else {
            EXPECT_TRUE(!centredOnScreen || outer.topLeft() == centred)
                << name << "'s window of " << outer.width() << " × " << outer.height() << " is at " << outer.x() << "," << outer.y()
                << ", not centred at " << centred.x() << "," << centred.y();
        }
        std::cout << "[  PLACED  ] " << GetParam().name << ": " << name << " first viewable with its frame at " << placed.x()
                  << "," << placed.y() << ", " << moves << " moves after; window " << outer.width()
                  << " × " << outer.height() << " at " << outer.x() << "," << outer.y() << '\n';
        return appearedAt;
    }

    // The window of process pid with the title, while the watch keeps hearing of the windows
    // (so that it hears of a map when it comes, not after the search).
    std::optional<Window> findWatching(FrameWatch& watch, qint64 pid, const QString& title)
    {
        std::optional<Window> found;
        waitUntil(15s, [&] {
            watch.poll();
            return (found = Window::tryFind(x(), pid, title)).has_value();
        }, 1ms);
        return found;
    }

    // Until the screen stands still (a compositor has drawn the pointer where it went).
    void settle()
    {
        QImage shot;
        session().waitForScreen([](const QImage&) { return true; }, shot, 3s);
    }

    // Where a compositor that draws the pointer may draw it: at the places the test puts it
    // (the corner, the top left corner it passes through, place), with room for its arrow.
    std::vector<QRect> pointerPlaces(std::optional<QPoint> place = std::nullopt)
    {
        if (!m_compositor)
            return {};
        const QSize arrow(40, 40);
        std::vector<QRect> places { QRect(QPoint(0, 0), arrow),
            QRect(QPoint(screenSize().width(), screenSize().height()) - QPoint(arrow.width(), arrow.height()), arrow) };
        if (place)
            places.push_back(QRect(*place - QPoint(8, 8), arrow));
        return places;
    }

    // The pointer at a place of the screen, as the desktop's compositor draws it.
    void pointAt(QPoint place)
    {
        if (m_compositor)
            session().movePointer(QPoint(0, 0));
        session().movePointer(place);
    }

    // What the recording saw from a window's start until it was drawn where it stays: nothing
    // new anywhere but in the windows' places (with room for their shadows). The first frame
    // that shows something new in its place, taken from shortly before the watch heard that
    // it appeared (appearedAt; the watch hears it a little late, and a screen that does not
    // change is not recorded again), is kept under label: the window's first viewable state.
    void expectFirstSeenWhereItStays(ScreenRecorder& recorder, const QRect& place, Clock::time_point appearedAt,
        const std::vector<QRect>& before, const char* name, const QString& label)
    {
        const std::vector<ScreenRecorder::Frame> frames = recorder.stop();
        ASSERT_TRUE(recorder.error().isEmpty()) << recorder.error().toStdString();
        QRect allowed = place.adjusted(-80, -80, 80, 80);
        for (const QRect& window : before)
            allowed |= window.adjusted(-80, -80, 80, 80);
        int seen = 0;
        // The first frame with the window after it appeared; failing that (the watch heard of
        // it late), the last one with something new in its place before.
        const ScreenRecorder::Frame* first = nullptr;
        const ScreenRecorder::Frame* earlier = nullptr;
        for (const ScreenRecorder::Frame& frame : frames) {
            if (frame.changed.isNull())
                continue;
            ++seen;
            EXPECT_TRUE(allowed.contains(frame.changed))
                << name << ": " << std::chrono::duration<double, std::milli>(frame.at).count() << " ms into the recording, the screen changed at "
                << frame.changed.x() << "," << frame.changed.y() << " " << frame.changed.width() << " × " << frame.changed.height()
                << ", away from where the windows stay";
            if (frame.image.isNull() || !frame.changed.intersects(place))
                continue;
            if (recorder.started() + frame.at >= appearedAt - 50ms) {
                if (!first)
                    first = &frame;
            } else {
                earlier = &frame;
            }
        }
        EXPECT_GT(seen, 0) << "the recording saw nothing new while " << name << " appeared";
        if (const ScreenRecorder::Frame* shown = first ? first : earlier) {
            keep(label, shown->image);
            std::cout << "[ RECORDED ] " << GetParam().name << ": " << name << " first seen "
                      << std::chrono::duration<double, std::milli>(shown->at).count() << " ms into the recording, the screen new at "
                      << shown->changed.x() << "," << shown->changed.y() << " " << shown->changed.width() << " × " << shown->changed.height()
                      << " (its window stays at " << place.x() << "," << place.y() << " " << place.width() << " × " << place.height()
                      << "; " << recorder.framesTaken() << " frames taken)\n";
        }
    }

    const std::string& programFolder() const { return m_programs; }

private:
    std::unique_ptr<NestedCompositor> m_compositor;
    QTemporaryDir m_folder;
    std::string m_programs;
    std::string m_current;
};

}

TEST_P(DesktopRoad, WindowsAppearWhereTheyStayAndTheBoxComesInFront)
{
    const XDisplay& display = x();
    FrameWatch watch(display);

    pointerAside();
    settle();
    std::optional<ScreenRecorder> recorder;
    recorder.emplace(session(), pointerPlaces());
    ChildProcess& tarnwick = startTarnwick();
    const std::optional<Window> found = findWatching(watch, tarnwick.pid(), QStringLiteral("Form1"));
    ASSERT_TRUE(found) << "Tarnwick showed no window";
    const Window window = *found;
    const Clock::time_point tarnwickAppeared = expectAppearedWhereItStays(watch, window, "Tarnwick");
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("tarnwick"), [&](const QImage& screen) { return buttonLooksEnabled(window.clientImage(screen)); }, shot))
        << "Tarnwick's window never showed its button";
    expectFirstSeenWhereItStays(*recorder, window.outerRect(), tarnwickAppeared, {}, "Tarnwick", QStringLiteral("tarnwick-first-viewable"));

    // The batch: Quillmark, started by the script, comes to the front where it stays. The
    // pointer is on the button before the recording starts, where a compositor draws it.
    pointAt(window.toScreen(tarnwickButton().center()));
    settle();
    recorder.emplace(session(), pointerPlaces(window.toScreen(tarnwickButton().center())));
    session().tool(QStringLiteral("xdotool"), { QStringLiteral("click"), QStringLiteral("1") });
    std::vector<pid_t> started;
    ASSERT_TRUE(waitUntil(15s, [&] {
        watch.poll();
        return !(started = grandchildrenOf(pid_t(tarnwick.pid()))).empty();
    }, 1ms)) << "the script started nothing";
    const std::optional<Window> shown = findWatching(watch, started.front(), QStringLiteral("Form1"));
    ASSERT_TRUE(shown) << "Quillmark showed no window";
    const Window quillmark = *shown;
    const Clock::time_point quillmarkAppeared = expectAppearedWhereItStays(watch, quillmark, "Quillmark");
    expectFirstSeenWhereItStays(*recorder, quillmark.outerRect(), quillmarkAppeared, { window.outerRect() }, "Quillmark", QStringLiteral("quillmark-first-viewable"));
    pointerAside();
    screenshot(QStringLiteral("quillmark"));
    if (!forbidden(Step::QuillmarkInFront)) {
        EXPECT_TRUE(waitUntil(5s, [&] { return quillmark.active(); })) << "Quillmark is not the active window";
        EXPECT_TRUE(inFront(quillmark, window)) << "Quillmark is not in front of Tarnwick";
    }

    // While Tarnwick waits: uncovered, its window shows the button greyed. Where the desktop
    // does not composite, that is a paint of the waiting program itself.
    const bool composited = GetParam().compositor != Compositor::None || watch.compositing();
    std::cout << "[ COMPOSIT ] " << GetParam().name << (composited ? ": composites" : ": does not composite") << '\n';
    if (!forbidden(Step::UncoverWhileWaiting)) {
        display.tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QString::number(quillmark.id()), QStringLiteral("20"), QStringLiteral("20") });
        ASSERT_TRUE(waitUntil(5s, [&] { return !quillmark.outerRect().intersects(window.outerRect()); }))
            << "Quillmark could not be moved off Tarnwick";
        pointerAside();
        EXPECT_TRUE(waitForScreen(composited ? QStringLiteral("waiting") : QStringLiteral("waiting-repainted"),
            [&](const QImage& screen) { return buttonLooksDisabled(window.clientImage(screen)); }, shot))
            << "the waiting window is not shown with its button greyed";
    }

    // Another program in front of Tarnwick, active, when Quillmark is closed from outside (as a
    // taskbar closes it), so that nothing of the user's brings Tarnwick forward.
    QTemporaryDir probeFiles;
    ChildProcess* probe = nullptr;
    launchProbe(probe, probeFiles.filePath(QStringLiteral("clicks")));
    const Window probeWindow = Window::find(display, probe->pid(), QStringLiteral("Probe"));
    display.tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QString::number(probeWindow.id()),
        QString::number(window.outerRect().x()), QString::number(window.outerRect().y()) });
    display.tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QString::number(probeWindow.id()) });
    ASSERT_TRUE(waitUntil(5s, [&] { return probeWindow.active() && inFront(probeWindow, window); }))
        << "the other program could not be put in front of Tarnwick";
    // Drawn, with its red square: a compositor may fade a new window in.
    pointerAside();
    EXPECT_TRUE(waitForScreen(QStringLiteral("other-program-in-front"), [&](const QImage& screen) {
        const QImage probeClient = probeWindow.clientImage(screen);
        return probeClient.width() > 25 && probeClient.height() > 85 && probeClient.pixel(25, 85) == qRgb(255, 0, 0);
    }, shot)) << "the other program's window is not drawn";
    if (GetParam().noCloseRequest) {
        note("Quillmark closed from outside", GetParam().noCloseRequest);
        const QRect client = quillmark.clientRect();
        quillmark.click(QPoint(client.width() - 1, 0) + GetParam().closeButton);
    } else {
        watch.askToClose(quillmark.id());
    }

    std::optional<Window> box;
    ASSERT_TRUE(waitUntil(15s, [&] {
        for (const Window& candidate : Window::all(display, tarnwick.pid()))
            if (candidate.id() != window.id())
                box = candidate;
        return box.has_value();
    })) << "no box after Quillmark was closed";
    expectAppearedWhereItStays(watch, *box, "the box", false);
    screenshot(QStringLiteral("box"));
    EXPECT_EQ(transientFor(display, *box), window.id()) << "the box is not owned by Tarnwick's window";
    EXPECT_EQ(box->title(), QStringLiteral("バッチ処理"));
    if (!forbidden(Step::BoxInFront)) {
        EXPECT_TRUE(waitUntil(5s, [&] { return box->active(); })) << "the box is not the active window";
        EXPECT_TRUE(inFront(*box, probeWindow)) << "the box is not in front of the other program";
    }
    if (!forbidden(Step::BoxHasFocus)) {
        EXPECT_TRUE(waitUntil(5s, [&] { return watch.topLevelOf(watch.focus()) == watch.topLevelOf(box->id()); }))
            << "the box does not have the keyboard focus";
    }
    if (!forbidden(Step::TarnwickRaised)) {
        EXPECT_TRUE(inFront(window, probeWindow)) << "Tarnwick's window was not raised in front of the other program";
    }
    pointerAside();
    EXPECT_TRUE(waitForScreen(QStringLiteral("box-drawn"), [&](const QImage& screen) { return !findInk(box->clientImage(screen), QRect(QPoint(), box->clientRect().size())).empty(); }, shot))
        << "the box is not drawn";

    // Return closes the box, with the focus where the desktop put it; the box given the focus
    // first (clicked, where the desktop takes no request) where its policy kept it elsewhere.
    // A key that went astray under load is pressed again.
    bool closed = false;
    for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
        if (GetParam().forbidden.count(Step::BoxHasFocus))
            box->click(QPoint(12, box->clientRect().height() / 2));
        else if (watch.topLevelOf(watch.focus()) != watch.topLevelOf(box->id()))
            display.tool(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), QString::number(box->id()) });
        display.key(QStringLiteral("Return"));
        closed = waitUntil(5s, [&] { return Window::all(display, tarnwick.pid()).size() == 1; });
    }
    ASSERT_TRUE(closed) << "Return did not close the box";
    pointerAside();
    EXPECT_TRUE(waitForScreen(QStringLiteral("after"), [&](const QImage& screen) { return buttonLooksEnabled(window.clientImage(screen)); }, shot))
        << "Tarnwick's button is not drawn enabled after the box";
    const std::optional<std::string> listing = files::readFile(programFolder() + "TestDir.TXT");
    ASSERT_TRUE(listing) << "no listing was written";
    EXPECT_NE(listing->find(" note.txt\r\n"), std::string::npos) << *listing;
    EXPECT_TRUE(tarnwick.running());
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopRoad, ::testing::ValuesIn(desktops),
    [](const ::testing::TestParamInfo<Desktop>& info) { return std::string(info.param.name); });
