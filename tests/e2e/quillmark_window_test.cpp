// Quillmark's window as a user sees it: placed in the middle of the screen, "作成" drawing the
// text at the top-left corner in the size of its extent, "拡大表示" stretching that picture to
// 230 × 130, all through real clicks and checked on screenshots.

#include "QuillmarkSession.h"

#include <cmath>

using namespace e2e;

namespace {

const QRect enlargedView(0, 0, 230, 130);

// Whether the two client areas are the same outside the buttons (whose focus marks move).
bool samePicture(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    QImage left = a;
    QImage right = b;
    for (QImage* image : { &left, &right })
        for (const QRect& area : QuillmarkSession::buttonAreas(image->width()))
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (image->rect().contains(x, y))
                        image->setPixel(x, y, qRgb(0, 0, 0));
    return left == right;
}

std::string describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

class QuillmarkWindow : public QuillmarkSession {
};

}

TEST_F(QuillmarkWindow, OpensCentredOnTheScreenWithItsDesignedClientArea)
{
    start();
    waitForPaintedWindow(QStringLiteral("start"));
    const QRect client = window().clientRect();
    EXPECT_EQ(client.size(), designedClient());

    // The form centres its outer rectangle, frame included: left = (screen width − window
    // width) div 2, top likewise. The frame comes from the window manager's
    // _NET_FRAME_EXTENTS, so the expected client position is the centred outer position plus
    // the left and top frame parts. A program that got the frame wrong (centring its client
    // area alone, or a frame guessed before the window manager framed it) is off by at most
    // the frame's own size, which is the only difference allowed.
    const std::optional<FrameExtents> frame = window().frameExtents();
    ASSERT_TRUE(frame.has_value()) << "openbox reports no _NET_FRAME_EXTENTS";
    const QSize screen = session().screenSize();
    const QSize outer(client.width() + frame->left + frame->right, client.height() + frame->top + frame->bottom);
    const QPoint expected((screen.width() - outer.width()) / 2 + frame->left, (screen.height() - outer.height()) / 2 + frame->top);
    const QPoint offset = client.topLeft() - expected;
    RecordProperty("centring_offset", QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y()).toStdString());
    EXPECT_LE(std::abs(offset.x()), frame->left + frame->right)
        << "client at " << describe(client) << ", expected left " << expected.x();
    EXPECT_LE(std::abs(offset.y()), frame->top + frame->bottom)
        << "client at " << describe(client) << ", expected top " << expected.y();
    // Left 513, top 251 of the description hold only until the first show.
    EXPECT_GT(std::abs(client.y() - frame->top - 251), frame->top + frame->bottom);
}

TEST_F(QuillmarkWindow, AsksForASystemMenuWithoutMinimiseOrMaximise)
{
    start();
    // _MOTIF_WM_HINTS: flags, functions, decorations. openbox draws its buttons whatever the
    // hints say, so the request is what can be checked.
    const QByteArray hints = session().tool(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window().id()), QStringLiteral("_MOTIF_WM_HINTS") });
    const QStringList values = QString::fromLatin1(hints.mid(hints.indexOf('=') + 1)).split(u',');
    ASSERT_GE(values.size(), 3) << hints.toStdString();
    bool ok = false;
    const unsigned flags = values[0].trimmed().toUInt(&ok, 16);
    ASSERT_TRUE(ok);
    const unsigned functions = values[1].trimmed().toUInt(&ok, 16);
    ASSERT_TRUE(ok);
    const unsigned decorations = values[2].trimmed().toUInt(&ok, 16);
    ASSERT_TRUE(ok);
    constexpr unsigned functionsGiven = 1, decorationsGiven = 2;
    constexpr unsigned functionAll = 1, functionMinimize = 8, functionMaximize = 16, functionClose = 32;
    constexpr unsigned decorationAll = 1, decorationMenu = 16, decorationMinimize = 32, decorationMaximize = 64;
    ASSERT_TRUE(flags & functionsGiven);
    ASSERT_TRUE(flags & decorationsGiven);
    EXPECT_EQ(functions & (functionAll | functionMinimize | functionMaximize), 0u) << hints.toStdString();
    EXPECT_TRUE(functions & functionClose);
    EXPECT_EQ(decorations & (decorationAll | decorationMinimize | decorationMaximize), 0u) << hints.toStdString();
    EXPECT_TRUE(decorations & decorationMenu);
}

TEST_F(QuillmarkWindow, CreateDrawsTheTextAtTheTopLeftAndEnlargeStretchesIt)
{
    start();
    const QImage empty = waitForPaintedWindow(QStringLiteral("start"));
    ASSERT_TRUE(pictureInk(empty).empty()) << "ink before any click at " << describe(pictureInk(empty).bounds);

    clickCreate();
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("created"),
        [&](const QImage& screen) { return !pictureInk(window().clientImage(screen)).empty(); }, shot))
        << "no text appeared after 作成";
    const QImage created = window().clientImage(shot);
    const QRect text = pictureInk(created).bounds;
    RecordProperty("text_ink", describe(text));

    // "談話室" at 20 points (27 pixels at 96 dpi) in a view of exactly the text's extent at
    // 0,0: the ink starts at the corner (centred in the extent, it keeps the glyphs' side
    // bearings), is about three glyphs wide and one line high, and
    // there is none anywhere else; in particular none at the view's designed place 24,16.
    EXPECT_LE(text.left(), 12) << describe(text);
    EXPECT_LE(text.top(), 10) << describe(text);
    EXPECT_GE(text.width(), 50) << describe(text);
    EXPECT_GE(text.height(), 15) << describe(text);
    EXPECT_LE(text.right(), 95) << describe(text);
    EXPECT_LE(text.bottom(), 40) << describe(text);

    clickEnlarge();
    ASSERT_TRUE(waitForScreen(QStringLiteral("enlarged"), [&](const QImage& screen) {
        return pictureInk(window().clientImage(screen)).bounds.width() > text.width() * 3 / 2;
    }, shot)) << "the text did not grow after 拡大表示";
    const QImage enlarged = window().clientImage(shot);
    const QRect stretched = pictureInk(enlarged).bounds;
    RecordProperty("stretched_ink", describe(stretched));
    EXPECT_TRUE(enlargedView.contains(stretched)) << describe(stretched);

    // The view went from 0,0,w,h to 0,0,230,130 with the picture replayed into all of it,
    // so every ink edge x moves to x·230/w and every y to y·130/h: the scale is fixed by the
    // ink's growth, and the ink's offset from the corner must grow by the same factor.
    const double scaleX = double(stretched.width()) / text.width();
    const double scaleY = double(stretched.height()) / text.height();
    EXPECT_NEAR(stretched.left(), text.left() * scaleX, 3.0) << "not stretched from the corner";
    EXPECT_NEAR(stretched.top(), text.top() * scaleY, 3.0) << "not stretched from the corner";
    // That scale gives the view's size before the enlargement, the text's extent: it holds
    // all of the text's ink, and is about three 27-pixel glyphs by one line of them.
    const double extentWidth = 230 / scaleX;
    const double extentHeight = 130 / scaleY;
    RecordProperty("implied_extent", QStringLiteral("%1×%2").arg(extentWidth, 0, 'f', 1).arg(extentHeight, 0, 'f', 1).toStdString());
    EXPECT_GE(extentWidth + 1.5, text.right() + 1);
    EXPECT_GE(extentHeight + 1.5, text.bottom() + 1);
    EXPECT_GE(extentWidth, 55);
    EXPECT_LE(extentWidth, 95);
    EXPECT_GE(extentHeight, 24);
    EXPECT_LE(extentHeight, 40);
    // Width and height are stretched independently: the aspect is not kept.
    EXPECT_GT(std::abs(scaleY / scaleX - 1), 0.15) << "x scale " << scaleX << ", y scale " << scaleY;

    clickEnlarge();
    ASSERT_TRUE(waitForScreen(QStringLiteral("enlarged-twice"), [](const QImage&) { return true; }, shot));
    EXPECT_TRUE(samePicture(window().clientImage(shot), enlarged)) << "a second 拡大表示 changed the picture";

    clickCreate();
    ASSERT_TRUE(waitForScreen(QStringLiteral("created-again"), [&](const QImage& screen) {
        return pictureInk(window().clientImage(screen)).bounds.width() < stretched.width();
    }, shot)) << "作成 after 拡大表示 did not go back to the text's own size";
    EXPECT_TRUE(samePicture(window().clientImage(shot), created));
    EXPECT_TRUE(process().running());
}

TEST_F(QuillmarkWindow, EnlargeBeforeCreateDrawsNothing)
{
    start();
    const QImage empty = waitForPaintedWindow(QStringLiteral("start"));
    clickEnlarge();
    clickEnlarge();
    QImage shot;
    ASSERT_TRUE(waitForScreen(QStringLiteral("enlarged-empty"), [](const QImage&) { return true; }, shot));
    const QImage client = window().clientImage(shot);
    EXPECT_TRUE(pictureInk(client).empty()) << "ink at " << describe(pictureInk(client).bounds);
    EXPECT_TRUE(samePicture(client, empty));

    // The empty view has grown meanwhile: "作成" now puts the text at the corner all the same.
    clickCreate();
    ASSERT_TRUE(waitForScreen(QStringLiteral("created"),
        [&](const QImage& screen) { return !pictureInk(window().clientImage(screen)).empty(); }, shot));
    const QRect text = pictureInk(window().clientImage(shot)).bounds;
    EXPECT_LE(text.left(), 12) << describe(text);
    EXPECT_LE(text.bottom(), 40) << describe(text);
    EXPECT_LE(text.right(), 95) << describe(text);
}
