// Quillmark as a screen reader meets it, read through the desktop's accessibility bus with a
// real AT-SPI client: its window, its two buttons with their names and actions, and the image
// view, named by the text of the picture it shows, or saying that it shows none.

#include "AccessibleExpectations.h"
#include "QuillmarkSession.h"

using namespace e2e;

namespace {

class QuillmarkAccessibility : public QuillmarkSession {
protected:
    AccessibleTree read(const char* label) { return bus().read({ QStringLiteral("Quillmark") }, label); }

    AccessibilityBus& bus()
    {
        if (!m_bus)
            m_bus.emplace(session());
        return *m_bus;
    }

private:
    std::optional<AccessibilityBus> m_bus;
};

}

TEST_F(QuillmarkAccessibility, TheWindowItsButtonsAndTheImageByTheTextOfItsPicture)
{
    start(bus().environment(session().environment()));
    waitForPaintedWindow(QStringLiteral("start"));

    // Before "作成" the view holds no picture, and says so.
    AccessibleTree tree = read("at the start");
    const Accessible* application = tree.find(QStringLiteral("application"), QStringLiteral("Quillmark"));
    ASSERT_TRUE(application) << tree.printed().toStdString();
    expectShows(tree, *application, { { "frame", "Form1", usable + QStringList { QStringLiteral("resizable") }, {}, {}, designedClient() } });
    const Accessible* frame = tree.find(QStringLiteral("frame"), QStringLiteral("Form1"), application);
    ASSERT_TRUE(frame);
    const QStringList focusable = usable + QStringList { QStringLiteral("focusable") };
    expectShows(tree, *frame,
        { { "image", "画像なし", usable, { QStringLiteral("focusable") }, {}, QSize(105, 77) },
            { "push button", "作成", focusable, {}, pressable, QSize(75, 25) },
            { "push button", "拡大表示", focusable, {}, pressable, QSize(75, 25) } });

    // A real click on "作成": the picture shows, and the view is named by its text.
    clickCreate();
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("created"), [&](const QImage& screen) { return !pictureInk(window().clientImage(screen)).empty(); }, shot));
    const QRect drawn = pictureInk(window().clientImage(shot)).bounds;
    tree = read("after a click on 作成");
    const Accessible* image = tree.find(QStringLiteral("image"));
    ASSERT_TRUE(image) << tree.printed().toStdString();
    EXPECT_EQ(image->name, QStringLiteral("談話室"));
    ASSERT_TRUE(image->size);
    EXPECT_TRUE(QRect(QPoint(0, 0), *image->size).contains(drawn)) << "the picture is drawn outside the view that names it";

    // "拡大表示" through its action, as a screen reader's user presses it: the picture is
    // stretched to 230 × 130 on the screen, and the view keeps its name.
    bus().press(QStringLiteral("拡大表示"), { QStringLiteral("Quillmark") });
    ASSERT_TRUE(waitForScreen(QStringLiteral("enlarged"), [&](const QImage& screen) {
        return pictureInk(window().clientImage(screen)).bounds.width() > drawn.width() * 2;
    }, shot)) << "the picture was not stretched by the accessible action";
    tree = read("after the action Press of 拡大表示");
    frame = tree.find(QStringLiteral("frame"), QStringLiteral("Form1"));
    ASSERT_TRUE(frame);
    expectShows(tree, *frame,
        { { "image", "談話室", usable, {}, {}, QSize(230, 130) },
            { "push button", "作成", focusable, {}, pressable, QSize(75, 25) },
            { "push button", "拡大表示", focusable, {}, pressable, QSize(75, 25) } });
}
