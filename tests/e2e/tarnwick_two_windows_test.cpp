// Two Tarnwick windows, each from its own program folder, running their commands at once: when
// each script ends, that window's box comes owned by it, in front of everything, with the
// keyboard focus, so that Return pressed as the user presses it (to whatever has the focus)
// closes that box and touches nothing else.

#include "front.h"
#include "tarnwick_session.h"

using namespace e2e;

namespace {

class TwoTarnwicks : public TarnwickSession {
protected:
    struct Instance {
        ChildProcess* process { nullptr };
        std::optional<Window> window;
        std::optional<Window> quillmark;
    };

    Instance startIn(const std::string& directory, QPoint at)
    {
        install(directory, Quillmark::Real);
        Instance instance;
        instance.process = &session().launchUnderTest(QString::fromStdString(directory + "Tarnwick"), {}, environmentFor(directory),
            QString::fromStdString(currentDirectory()));
        instance.window.emplace(Window::find(session(), instance.process->pid(), QStringLiteral("Form1")));
        session().tool(QStringLiteral("xdotool"),
            { QStringLiteral("windowmove"), QString::number(instance.window->id()), QString::number(at.x()), QString::number(at.y()) });
        QImage shot;
        EXPECT_TRUE(waitForScreen(QStringLiteral("start"),
            [&](const QImage& screen) { return buttonLooksEnabled(instance.window->clientImage(screen)); }, shot))
            << "Tarnwick's window never showed its button";
        return instance;
    }

    void runCommand(Instance& instance)
    {
        instance.window->click(button().center());
        std::vector<pid_t> started;
        ASSERT_TRUE(waitUntil(15s, [&] { return !(started = grandchildrenOf(pid_t(instance.process->pid()))).empty(); }, 10ms))
            << "the script started nothing";
        instance.quillmark.emplace(Window::find(session(), started.front(), QStringLiteral("Form1")));
        ASSERT_TRUE(waitForScreen(QStringLiteral("quillmark"),
            [&](const QImage& screen) {
                return findInk(instance.quillmark->clientImage(screen), quillmarkForm().bounds(QStringLiteral("Button1")).adjusted(4, 4, -4, -4)).pixels >= 20;
            },
            m_shot))
            << "Quillmark's buttons were never drawn";
    }

    // The box of the instance, once it is there.
    Window waitForBoxOf(const Instance& instance)
    {
        std::optional<Window> box;
        EXPECT_TRUE(waitUntil(15s, [&] {
            for (const Window& candidate : Window::all(session(), instance.process->pid()))
                if (candidate.id() != instance.window->id())
                    box = candidate;
            return box.has_value();
        })) << "no box came";
        if (!box)
            throw std::runtime_error("no box");
        return *box;
    }

    // The box comes owned by its own window, in front with the keyboard, and Return closes it.
    void expectBoxInFrontAndReturnClosesIt(const Instance& instance, const QString& label)
    {
        const Window box = waitForBoxOf(instance);
        expectBoxInFrontClosedByReturn(session(), box, *instance.window, [&] { screenshot(label); });
    }

    void expectQuillmarkUntouched(const Instance& instance)
    {
        EXPECT_TRUE(quillmarkUntouched(instance.quillmark->clientImage(screenshot(QStringLiteral("quillmark-untouched")))))
            << "a key went to the other Quillmark";
    }

    QImage m_shot;
};

}

TEST_F(TwoTarnwicks, EachBoxComesInFrontWithTheFocusOfItsOwnWindow)
{
    Instance first = startIn(scratch() + "/first/", QPoint(40, 40));
    Instance second = startIn(scratch() + "/second/", QPoint(560, 40));
    runCommand(first);
    runCommand(second);
    session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QString::number(first.quillmark->id()), QStringLiteral("40"), QStringLiteral("400") });
    session().tool(QStringLiteral("xdotool"), { QStringLiteral("windowmove"), QString::number(second.quillmark->id()), QStringLiteral("560"), QStringLiteral("400") });

    // The second Quillmark is the active window when the first one is closed.
    closeThroughWindowManager(*first.quillmark);
    expectBoxInFrontAndReturnClosesIt(first, QStringLiteral("first-box"));
    expectQuillmarkUntouched(second);
    EXPECT_TRUE(second.quillmark->viewable());

    closeThroughWindowManager(*second.quillmark);
    expectBoxInFrontAndReturnClosesIt(second, QStringLiteral("second-box"));
    EXPECT_TRUE(first.process->running());
    EXPECT_TRUE(second.process->running());
}
