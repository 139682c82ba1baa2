// Tarnwick's road as a screen reader meets it, read through the desktop's accessibility bus
// with a real AT-SPI client: its window and button, the window and button disabled while the
// script runs (and Quillmark, which the script started, on the bus beside it), then the box
// with its text and its OK, which the user presses through its action.

#include "AccessibleExpectations.h"
#include "tarnwick_session.h"

using namespace e2e;

namespace {

class TarnwickAccessibility : public TarnwickSession {
protected:
    std::string programDirectory() const { return scratch() + "/bin/"; }

    void SetUp() override
    {
        TarnwickSession::SetUp();
        install(programDirectory(), Quillmark::Real);
        m_bus.emplace(session());
    }

    QProcessEnvironment desktopEnvironment() override { return m_bus->environment(session().environment()); }

    const AccessibilityBus& bus() const { return *m_bus; }

private:
    std::optional<AccessibilityBus> m_bus;
};

const QStringList tarnwick { QStringLiteral("Tarnwick") };

}

TEST_F(TarnwickAccessibility, TheButtonTheWaitWhileTheScriptRunsAndTheBox)
{
    start(programDirectory());
    const QStringList focusable = usable + QStringList { QStringLiteral("focusable") };
    const QStringList disabled { QStringLiteral("enabled"), QStringLiteral("sensitive") };

    AccessibleTree tree = bus().read(tarnwick, "at the start");
    const Accessible* application = tree.find(QStringLiteral("application"), QStringLiteral("Tarnwick"));
    ASSERT_TRUE(application) << tree.printed().toStdString();
    expectShows(tree, *application, { { "frame", "Form1", usable, {}, {}, designedClient() } });
    const Accessible* frame = tree.find(QStringLiteral("frame"), QStringLiteral("Form1"), application);
    ASSERT_TRUE(frame);
    expectShows(tree, *frame, { { "push button", "バッチ処理", focusable, {}, pressable, button().size() } });

    // A real click: while the script runs (Quillmark, which it started, stays open), the
    // window and its button are disabled, and Quillmark is on the bus too.
    clickBatch();
    auto [quillmarkPid, quillmark] = waitForQuillmark();
    ASSERT_TRUE(quillmark);
    tree = bus().read({ QStringLiteral("Tarnwick"), QStringLiteral("Quillmark") }, "while the script runs");
    application = tree.find(QStringLiteral("application"), QStringLiteral("Tarnwick"));
    ASSERT_TRUE(application) << tree.printed().toStdString();
    expectShows(tree, *application, { { "frame", "Form1", { QStringLiteral("showing") }, disabled, {}, designedClient() } });
    frame = tree.find(QStringLiteral("frame"), QStringLiteral("Form1"), application);
    ASSERT_TRUE(frame);
    expectShows(tree, *frame, { { "push button", "バッチ処理", { QStringLiteral("showing") }, disabled, {}, button().size() } });
    const Accessible* started = tree.find(QStringLiteral("application"), QStringLiteral("Quillmark"));
    ASSERT_TRUE(started);
    EXPECT_TRUE(tree.find(QStringLiteral("image"), QStringLiteral("画像なし"), started))
        << "the Quillmark that the script started shows no empty image view";

    // Quillmark closed, the script ends: the box comes with its text and OK, the window is
    // usable again beneath it.
    closeThroughWindowManager(*quillmark);
    const std::optional<Window> box = waitForBox();
    ASSERT_TRUE(box);
    tree = bus().read(tarnwick, "with the box");
    application = tree.find(QStringLiteral("application"), QStringLiteral("Tarnwick"));
    ASSERT_TRUE(application) << tree.printed().toStdString();
    const Accessible* alert = tree.find(QStringLiteral("alert"), QStringLiteral("バッチ処理"), application);
    ASSERT_TRUE(alert) << "no box captioned バッチ処理:\n" << tree.printed().toStdString();
    EXPECT_TRUE(alert->has(QStringLiteral("active")));
    const Accessible* message = tree.find(QStringLiteral("label"), QStringLiteral("終了しました"), alert);
    ASSERT_TRUE(message) << tree.printed().toStdString();
    EXPECT_TRUE(message->has(QStringLiteral("showing")));
    const Accessible* ok = tree.find(QStringLiteral("push button"), QStringLiteral("OK"), alert);
    ASSERT_TRUE(ok) << tree.printed().toStdString();
    EXPECT_TRUE(ok->has(QStringLiteral("focused")) && ok->has(QStringLiteral("is-default")));
    EXPECT_TRUE(ok->actions.contains(QStringLiteral("Press")));
    frame = tree.find(QStringLiteral("frame"), QStringLiteral("Form1"), application);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->has(QStringLiteral("enabled")));

    // OK pressed through its action, as a screen reader's user presses it: the box goes, and
    // the button can start the next run.
    bus().press(QStringLiteral("OK"), tarnwick);
    EXPECT_TRUE(waitUntilNoBox()) << "the box stayed after its OK was pressed";
    tree = bus().read(tarnwick, "after OK");
    frame = tree.find(QStringLiteral("frame"), QStringLiteral("Form1"));
    ASSERT_TRUE(frame) << tree.printed().toStdString();
    expectShows(tree, *frame, { { "push button", "バッチ処理", focusable, {}, pressable, button().size() } });
}
