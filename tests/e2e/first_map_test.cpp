// Both programs' windows appear where they stay: the window manager's frame is mapped at the
// centred position of the outer rectangle and is not moved afterwards. Watched as the window
// manager's own moves are, through the root window's structure events, so that no move
// between two looks can pass unseen. And they appear whatever the desktop's session bus does:
// nothing that waits for it comes before the window is mapped.

#include "Programs.h"
#include "SessionTest.h"

#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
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

// A connection of the test's own that hears of every window the root window's children do:
// made, reparented, moved, mapped.
struct RootWatch {
    explicit RootWatch(const QString& display)
        : connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        if (xcb_connection_has_error(connection))
            return;
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    ~RootWatch() { xcb_disconnect(connection); }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    xcb_connection_t* connection;
    const xcb_screen_t* screen { nullptr };
};

class FirstMap : public SessionTest, public ::testing::WithParamInterface<const char*> {
};

TEST_P(FirstMap, TheFrameIsMappedCentredAndNeverMoves)
{
    const RootWatch watch(session().display());
    ASSERT_EQ(xcb_connection_has_error(watch.connection), 0);
    xcb_connection_t* connection = watch.connection;
    const xcb_screen_t* screen = watch.screen;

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

// A listening socket that stands for the session bus and never says a word: a client that
// connects waits there for the bus's greeting until the connection is closed.
class SilentBus {
public:
    explicit SilentBus(const QString& path)
    {
        m_listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), std::min<std::size_t>(std::size_t(name.size()), sizeof address.sun_path - 1));
        m_ready = m_listening >= 0 && bind(m_listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && listen(m_listening, 8) == 0;
    }
    ~SilentBus()
    {
        for (const int connection : m_connections)
            close(connection);
        if (m_listening >= 0)
            close(m_listening);
    }
    bool ready() const { return m_ready; }

    // Takes the connections that have come; true once there is one.
    bool connected()
    {
        pollfd waiting { m_listening, POLLIN, 0 };
        while (poll(&waiting, 1, 0) == 1) {
            const int connection = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                break;
            m_connections.push_back(connection);
        }
        return !m_connections.empty();
    }

private:
    int m_listening { -1 };
    bool m_ready { false };
    std::vector<int> m_connections;
};

// The toolkit's accessibility connects to the session bus at the first thing it announces and
// waits for the bus there. The window is mapped before that: with the bus silent, the frame
// still appears.
TEST_P(FirstMap, TheWindowIsMappedWhileTheSessionBusIsSilent)
{
    const RootWatch watch(session().display());
    ASSERT_EQ(xcb_connection_has_error(watch.connection), 0);
    xcb_connection_t* connection = watch.connection;
    const xcb_screen_t* screen = watch.screen;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("bus"));
    SilentBus bus(path);
    ASSERT_TRUE(bus.ready()) << "cannot listen at " << qPrintable(path);
    QProcessEnvironment environment = session().environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path);
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    session().launchUnderTest(programPath(QString::fromLatin1(GetParam())), {}, environment);

    std::vector<xcb_window_t> frames;
    bool mapped = false;
    const Deadline deadline(10s);
    while (!deadline.expired() && !(mapped && bus.connected())) {
        std::unique_ptr<xcb_generic_event_t, void (*)(void*)> event(xcb_poll_for_event(connection), std::free);
        if (!event) {
            ASSERT_EQ(xcb_connection_has_error(connection), 0);
            std::this_thread::sleep_for(1ms);
            continue;
        }
        const int type = event->response_type & 0x7F;
        if (type == XCB_REPARENT_NOTIFY) {
            const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event.get());
            if (reparented->parent != screen->root)
                frames.push_back(reparented->parent);
        } else if (type == XCB_MAP_NOTIFY) {
            const auto* shown = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            mapped = mapped || std::find(frames.begin(), frames.end(), shown->window) != frames.end();
        }
    }
    // Without a connection the test would show nothing: the bus must have been asked.
    EXPECT_TRUE(bus.connected()) << GetParam() << " never connected to the session bus";
    EXPECT_TRUE(mapped) << GetParam() << "'s window did not appear while the session bus kept silent";
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstMap, ::testing::Values("Quillmark", "Tarnwick"),
    [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}
