// Two Tarnwick.exe windows under Wine, each from its own program folder, running their
// commands at once: when each script ends, that window's box comes owned by it, in front,
// with the keyboard focus, so that Return pressed as the user presses it (to whatever has the
// focus) closes that box and touches nothing else.

#include "front.h"
#include "wine_session.h"

using namespace e2e;

namespace {

// Both instances share one prefix and one display, and their windows carry the same titles and
// classes. The helpers therefore tell them apart by process id, and by which windows were there
// before a click.
class WineTwoTarnwicks : public WineSession {
protected:
    // Filled in stages: startIn sets process and window, runCommand sets quillmark. The
    // expectations dereference the optionals without a check, so they may only follow those two
    // calls. The process is borrowed from the session that launched it.
    struct Instance {
        ChildProcess* process { nullptr };
        std::optional<Window> window;
        std::optional<Window> quillmark;
    };

    // The two folder arguments name one folder, as the host and as Windows see it. Both must end
    // with their separator, because the program names are appended directly.
    Instance startIn(const std::string& unixFolder, const QString& windowsFolder, QPoint at)
    {
        files::makeDirectories(unixFolder);
        for (const char* program : { "Tarnwick.exe", "Quillmark.exe" })
            files::copyFile(built(program), unixFolder + program);
        Instance instance;
        instance.process = &session().launch(wineRun(), { prefix(), windowsFolder + QStringLiteral("Tarnwick.exe") },
            wineEnvironment(session().environment()), QString::fromStdString(unixFolder));
        // Every Tarnwick window is titled Form1, so the search goes by the launched process's id
        // as well.
        instance.window.emplace(Window::find(session(), instance.process->pid(), QStringLiteral("Form1"), 40s));
        // The windows are moved apart because their contents are read from a picture of the whole
        // screen, where an overlapping window would hide them.
        session().tool(QStringLiteral("xdotool"),
            { QStringLiteral("windowmove"), QString::number(instance.window->id()), QString::number(at.x()), QString::number(at.y()) });
        QImage shot;
        EXPECT_TRUE(waitForScreen(QStringLiteral("tarnwick"),
            [&](const QImage& screen) {
                // Shrinking the button by 4 pixels on each side keeps its border out of the count,
                // so that the ink found is the caption's.
                return findInk(instance.window->clientImage(screen), tarnwickForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4)).pixels >= 20;
            },
            shot, 20s))
            << "Tarnwick's window never showed its button";
        return instance;
    }

    // Quillmark's windows now, by their X ids.
    std::set<unsigned long> quillmarkWindows()
    {
        std::set<unsigned long> found;
        const ToolResult search = session().tryTool(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("^quillmark\\.exe$") });
        for (const QByteArray& line : search.output.split('\n'))
            if (!line.trimmed().isEmpty())
                found.insert(line.trimmed().toULong());
        return found;
    }

    void runCommand(Instance& instance, QPoint at)
    {
        // Taken before the click: a Quillmark already in this set belongs to the other instance.
        // Taken afterwards, the set could hold the new window too, and the wait below would skip
        // it until it timed out.
        const std::set<unsigned long> before = quillmarkWindows();
        instance.window->click(tarnwickForm().bounds(QStringLiteral("Button1")).center());
        std::optional<Window> shown;
        ASSERT_TRUE(waitUntil(40s, [&] {
            for (unsigned long id : quillmarkWindows()) {
                if (before.count(id))
                    continue;
                // The class search gives bare X ids, so the owning process is read from the window
                // and then searched for its Form1. A window without a process id yet is passed
                // over and tried again at the next poll.
                const ToolResult pid = session().tryTool(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_PID") });
                const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("= (\\d+)")).match(QString::fromLatin1(pid.output));
                if (number.hasMatch() && (shown = Window::tryFind(session(), number.captured(1).toLongLong(), QStringLiteral("Form1"))))
                    return true;
            }
            return false;
        }, 100ms)) << "the script started no Quillmark";
        instance.quillmark = shown;
        session().tool(QStringLiteral("xdotool"),
            { QStringLiteral("windowmove"), QString::number(shown->id()), QString::number(at.x()), QString::number(at.y()) });
        QImage shot;
        ASSERT_TRUE(waitForScreen(QStringLiteral("quillmark"),
            [&](const QImage& screen) {
                return findInk(shown->clientImage(screen), quillmarkForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4)).pixels >= 20;
            },
            shot, 20s))
            << "Quillmark's buttons were never drawn";
    }

    // The box comes owned by its own window, in front with the keyboard, and Return closes it.
    void expectBoxInFrontAndReturnClosesIt(const Instance& instance, const QString& label)
    {
        // Both boxes have this caption; the process id makes sure that it is this instance's box
        // that is tested.
        const Window box = Window::find(session(), instance.process->pid(), QStringLiteral("バッチ処理"), 40s);
        expectBoxInFrontClosedByReturn(session(), box, *instance.window, [&] { screenshot(label); });
    }

    void expectQuillmarkUntouched(const Instance& instance)
    {
        // Return on a fresh Quillmark presses its focused button and draws the picture, so a stray
        // key would show in the client area.
        EXPECT_TRUE(quillmarkUntouched(instance.quillmark->clientImage(screenshot(QStringLiteral("quillmark-untouched")))))
            << "a key went to the other Quillmark";
    }
};

}

// The Tarnwicks stand side by side at y 40 and their Quillmarks below them at y 400, so that
// neither pair covers the other.
TEST_F(WineTwoTarnwicks, EachBoxComesInFrontWithTheFocusOfItsOwnWindow)
{
    Instance first = startIn(folder(), windowsFolder(), QPoint(40, 40));
    Instance second = startIn(prefix().toStdString() + "/drive_c/談話 室 2/", QStringLiteral("C:\\談話 室 2\\"), QPoint(560, 40));
    runCommand(first, QPoint(40, 400));
    runCommand(second, QPoint(560, 400));

    // The second Quillmark is the active window when the first one is closed.
    first.quillmark->requestClose();
    expectBoxInFrontAndReturnClosesIt(first, QStringLiteral("first-box"));
    expectQuillmarkUntouched(second);
    // Return must not have closed the second Quillmark either, since its script has to be still
    // waiting when it is closed below.
    EXPECT_FALSE(gone(*second.quillmark));

    second.quillmark->requestClose();
    expectBoxInFrontAndReturnClosesIt(second, QStringLiteral("second-box"));
    EXPECT_TRUE(first.process->running());
    EXPECT_TRUE(second.process->running());
}
