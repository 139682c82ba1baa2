// What the frames offer, as the windows tell the window manager (the Motif window manager
// hints): Tarnwick's fixed window and the message box can be moved and closed, nothing more;
// Quillmark's can be resized too. Neither offers a minimise or maximise button. And the window
// manager takes it: the fixed window gets no resize action.

#include "tarnwick_session.h"

#include <QRegularExpression>

using namespace e2e;

namespace {

struct Offer {
    unsigned functions;
    unsigned decorations;
};

// The functions and decorations named, for messages.
std::string describe(const Offer& offer)
{
    static constexpr std::pair<unsigned, const char*> functions[] = { { 1, "all" }, { 2, "resize" }, { 4, "move" },
        { 8, "minimise" }, { 16, "maximise" }, { 32, "close" } };
    static constexpr std::pair<unsigned, const char*> decorations[] = { { 1, "all" }, { 2, "border" },
        { 4, "resize handles" }, { 8, "title" }, { 16, "menu" }, { 32, "minimise button" }, { 64, "maximise button" } };
    std::string text = "functions:";
    for (const auto& [bit, name] : functions)
        if (offer.functions & bit)
            text += std::string(" ") + name;
    text += "; decorations:";
    for (const auto& [bit, name] : decorations)
        if (offer.decorations & bit)
            text += std::string(" ") + name;
    return text;
}

constexpr Offer moveAndClose { 4 | 32, 2 | 8 | 16 };
constexpr Offer resizeMoveAndClose { 2 | 4 | 32, 2 | 4 | 8 | 16 };

class FrameOffer : public TarnwickSession {
protected:
    std::string programDirectory() const { return scratch() + "/programs/"; }

    // The window's hints; fails the test where they are missing or not both fields flagged.
    std::optional<Offer> offerOf(const Window& window)
    {
        const QString text = QString::fromLatin1(session().tool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window.id()), QStringLiteral("_MOTIF_WM_HINTS") }));
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")).match(text);
        if (!match.hasMatch()) {
            ADD_FAILURE() << "no frame hints: " << text.toStdString();
            return std::nullopt;
        }
        EXPECT_EQ(match.captured(1).toUInt(nullptr, 16), 3u) << "the hints do not flag both their functions and decorations";
        return Offer { match.captured(2).toUInt(nullptr, 16), match.captured(3).toUInt(nullptr, 16) };
    }

    void expectOffer(const Window& window, const char* name, const Offer& expected)
    {
        if (const std::optional<Offer> offer = offerOf(window)) {
            EXPECT_EQ(describe(*offer), describe(expected)) << name;
        }
    }

    QStringList allowedActions(const Window& window)
    {
        const QString text = QString::fromLatin1(session().tool(QStringLiteral("xprop"),
            { QStringLiteral("-id"), QString::number(window.id()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS") }));
        return text.section(u'=', 1).split(u',', Qt::SkipEmptyParts).replaceInStrings(QStringLiteral(" "), QString());
    }
};

}

TEST_F(FrameOffer, TarnwickAndItsBoxMoveAndCloseOnly)
{
    install(programDirectory(), Quillmark::StandIn);
    start(programDirectory());
    expectOffer(window(), "Tarnwick", moveAndClose);
    const QStringList actions = allowedActions(window());
    EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE"))) << actions.join(u' ').toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT"))) << actions.join(u' ').toStdString();

    clickBatch();
    const std::optional<Window> box = waitForBox();
    ASSERT_TRUE(box) << "no box after the command";
    expectOffer(*box, "the box", moveAndClose);
    pressReturn(*box);
    EXPECT_TRUE(waitUntilNoBox());
}

TEST_F(FrameOffer, QuillmarkResizesMovesAndCloses)
{
    ChildProcess& quillmark = session().launchUnderTest(programPath(QStringLiteral("Quillmark")), {}, session().environment());
    const Window window = Window::find(session(), quillmark.pid(), QStringLiteral("Form1"));
    expectOffer(window, "Quillmark", resizeMoveAndClose);
    EXPECT_TRUE(allowedActions(window).contains(QStringLiteral("_NET_WM_ACTION_RESIZE")));
}
