// Both programs' windows appear where they stay: the window manager's frame is mapped at the
// centred position of the outer rectangle and is not moved afterwards. Watched as the window
// manager's own moves are, through the root window's structure events, so that no move
// between two looks can pass unseen.

#include "Programs.h"
#include "SessionTest.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;

namespace {

struct FrameState {
    QRect geometry;
    bool isFrame { false };
    std::optional<QRect> atMap;
    std::vector<QRect> movesAfterMap;
};

class FirstMap : public SessionTest, public ::testing::WithParamInterface<const char*> {
};

TEST_P(FirstMap, TheFrameIsMappedCentredAndNeverMoves)
{
    xcb_connection_t* connection = xcb_connect(session().display().toLocal8Bit().constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> closer(connection, xcb_disconnect);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    session().launchUnderTest(programPath(QString::fromLatin1(GetParam())), {}, session().environment());

    std::map<xcb_window_t, FrameState> windows;
    std::optional<xcb_window_t> mapped;
    // After the frame is mapped, long enough for the first paint and anything it might move.
    Deadline deadline(10s);
    std::optional<Deadline> settle;
    while (!deadline.expired() && !(settle && settle->expired())) {
        std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(xcb_poll_for_event(connection), std::free);
        if (!event) {
            ASSERT_EQ(xcb_connection_has_error(connection), 0);
            std::this_thread::sleep_for(1ms);
            continue;
        }
        switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            windows[created->window].geometry = QRect(created->x, created->y, created->width + 2 * created->border_width,
                created->height + 2 * created->border_width);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event.get());
            if (reparented->parent != screen->root)
                windows[reparented->parent].isFrame = true;
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
            if (configured->event != screen->root)
                break;
            FrameState& state = windows[configured->window];
            state.geometry = QRect(configured->x, configured->y, configured->width + 2 * configured->border_width,
                configured->height + 2 * configured->border_width);
            if (state.atMap && state.geometry.topLeft() != state.atMap->topLeft())
                state.movesAfterMap.push_back(state.geometry);
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* shown = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            FrameState& state = windows[shown->window];
            if (shown->event == screen->root && state.isFrame && !mapped) {
                state.atMap = state.geometry;
                mapped = shown->window;
                settle.emplace(1500ms);
            }
            break;
        }
        default:
            break;
        }
    }
    ASSERT_TRUE(mapped) << GetParam() << " showed no framed window";
    const FrameState& frame = windows[*mapped];
    const QSize screenSize = session().screenSize();
    const QPoint centred((screenSize.width() - frame.atMap->width()) / 2, (screenSize.height() - frame.atMap->height()) / 2);
    EXPECT_EQ(frame.atMap->topLeft(), centred) << GetParam() << "'s frame of " << frame.atMap->width() << " × "
                                               << frame.atMap->height() << " appeared away from the centre";
    for (const QRect& moved : frame.movesAfterMap)
        ADD_FAILURE() << GetParam() << "'s frame moved after it appeared, to " << moved.x() << "," << moved.y();
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstMap, ::testing::Values("Quillmark", "Tarnwick"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}
