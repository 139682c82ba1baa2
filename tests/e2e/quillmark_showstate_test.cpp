// The show state that the starting process asks for, through the start-up channel, decides how
// Quillmark's window first appears: maximised, minimised without activation, or else normal.

#include "QuillmarkSession.h"

#include <ostream>

using namespace e2e;

namespace {

// MinimisedInactive asks for two things at once: a window that is not viewable and that is not
// active either.
enum class Appearance { Normal, Maximised, MinimisedInactive };

struct ShowCase {
    const char* name;
    const char* value; // nullptr: the variable is not set
    Appearance expected;
};

// Each name also becomes part of a test's name, so it must be unique and made of letters, digits
// and underscores.
const ShowCase showCases[] = {
    { "unset", nullptr, Appearance::Normal },
    { "SW_SHOWNORMAL", "1", Appearance::Normal },
    { "SW_SHOWMAXIMIZED", "3", Appearance::Maximised },
    { "SW_SHOWMINNOACTIVE", "7", Appearance::MinimisedInactive },
    // Only the two states above are honoured; any other request shows the window normally.
    { "SW_SHOWMINIMIZED", "2", Appearance::Normal },
    { "SW_HIDE", "0", Appearance::Normal },
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShowCase; without it a failure would print the parameter's raw bytes.
void PrintTo(const ShowCase& c, std::ostream* out)
{
    *out << c.name << " (" << (c.value ? c.value : "unset") << ")";
}

// WithParamInterface adds the parameter to a fixture that already has its test base; TestWithParam
// would bring in a second one.
class QuillmarkShowState : public QuillmarkSession, public ::testing::WithParamInterface<ShowCase> {
};

// Compares whole entries, so an atom that merely begins like another does not match.
bool has(const QStringList& atoms, const char* atom)
{
    return atoms.contains(QString::fromLatin1(atom));
}

}

TEST_P(QuillmarkShowState, FirstShowFollowsTheRequest)
{
    const ShowCase& c = GetParam();
    QProcessEnvironment environment = session().environment();
    // A value already in the session's environment would otherwise reach the program in the unset
    // case.
    environment.remove(QStringLiteral("WIN32_STARTUP_SHOWWINDOW"));
    if (c.value)
        environment.insert(QStringLiteral("WIN32_STARTUP_SHOWWINDOW"), QString::fromLatin1(c.value));
    start(environment);

    switch (c.expected) {
    case Appearance::Maximised: {
        // The window manager sets the atoms in its own time, hence the polling. Both are needed:
        // one alone means maximised in a single direction.
        ASSERT_TRUE(waitUntil(10s, [&] {
            const QStringList state = window().netWmState();
            return has(state, "_NET_WM_STATE_MAXIMIZED_VERT") && has(state, "_NET_WM_STATE_MAXIMIZED_HORZ");
        })) << "_NET_WM_STATE: " << window().netWmState().join(u' ').toStdString();
        // WM_STATE has no value for maximised; such a window counts as Normal there.
        EXPECT_EQ(window().wmState(), QStringLiteral("Normal"));
        // The window fills the screen but for its frame, and the buttons, anchored to the
        // right edge, went along with it.
        const QRect client = window().clientRect();
        const FrameExtents frame = window().frameExtents().value_or(FrameExtents {});
        // With side borders of 1 pixel each on a screen 1280 wide, the client must be 1278 wide.
        EXPECT_EQ(client.width() + frame.left + frame.right, session().screenSize().width());
        EXPECT_EQ(client.height() + frame.top + frame.bottom, session().screenSize().height());
        const QImage shown = waitForPaintedWindow(QStringLiteral("maximised"));
        EXPECT_TRUE(buttonsPainted(shown, client.width()));
        EXPECT_TRUE(findInk(shown, createButton()).empty()) << "a button stayed at its designed place";
        break;
    }
    case Appearance::MinimisedInactive: {
        // Either sign of minimising ends the wait, the WM_STATE value or the hidden atom.
        ASSERT_TRUE(waitUntil(10s, [&] {
            return window().wmState() == QStringLiteral("Iconic") || has(window().netWmState(), "_NET_WM_STATE_HIDDEN");
        })) << "WM_STATE " << window().wmState().toStdString() << ", _NET_WM_STATE: "
            << window().netWmState().join(u' ').toStdString();
        EXPECT_FALSE(window().viewable());
        EXPECT_FALSE(window().active());
        screenshot(QStringLiteral("minimised"));
        break;
    }
    case Appearance::Normal: {
        // Waiting for the paint first keeps the state below from being read before the window is
        // up.
        waitForPaintedWindow(QStringLiteral("normal"));
        const QStringList state = window().netWmState();
        EXPECT_EQ(window().wmState(), QStringLiteral("Normal"));
        EXPECT_TRUE(window().viewable());
        EXPECT_FALSE(has(state, "_NET_WM_STATE_MAXIMIZED_VERT")) << state.join(u' ').toStdString();
        EXPECT_FALSE(has(state, "_NET_WM_STATE_MAXIMIZED_HORZ")) << state.join(u' ').toStdString();
        EXPECT_FALSE(has(state, "_NET_WM_STATE_HIDDEN")) << state.join(u' ').toStdString();
        EXPECT_EQ(window().clientRect().size(), designedClient());
        EXPECT_TRUE(window().active());
        break;
    }
    }
    // Catches a program that showed its window as asked and then ended.
    EXPECT_TRUE(process().running());
}

// The SW_HIDE row runs as StartupChannel/QuillmarkShowState.FirstShowFollowsTheRequest/SW_HIDE.
INSTANTIATE_TEST_SUITE_P(StartupChannel, QuillmarkShowState, ::testing::ValuesIn(showCases),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });
