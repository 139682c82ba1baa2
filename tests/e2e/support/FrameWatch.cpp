/*
 * Listens to the root window's structure events on its own connection and turns them into one
 * record per top-level window: its geometry, where it was first mapped, and its moves since then.
 * Records change only inside poll(), so topLevel() is as old as the last poll. The other queries,
 * such as topLevelOf() and focus(), ask the server directly and wait for its reply. frameOf()
 * joins the two sides: it polls, finds the top-level window by asking the server, then looks up
 * its record.
 */
#include "FrameWatch.h"

#include "XSession.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace e2e {

namespace {

// xcb hands out replies and events as malloc'ed memory that the caller must release with free().
template <typename Reply>
using Owned = std::unique_ptr<Reply, void (*)(void*)>;

}

FrameWatch::FrameWatch(const XDisplay& display)
{
    m_connection = connectTo(display);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    // Reports creation, configuration, mapping and reparenting of the root's direct children.
    // Windows that already exist are not listed here; they get a record only when a later event
    // names them.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    // The round trip makes sure the server listens before anything is started.
    Owned<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), std::free);
}

FrameWatch::~FrameWatch()
{
    xcb_disconnect(m_connection);
}

void FrameWatch::poll()
{
    // xcb_poll_for_event() returns null both when nothing is waiting and when the connection is
    // broken, so without this check a dead connection would look like a quiet display.
    if (xcb_connection_has_error(m_connection))
        throw std::runtime_error("the watch of the windows lost its connection");
    // The windows mapped in what the server has sent so far.
    std::vector<xcb_window_t> mappedNow;
    while (const Owned<xcb_generic_event_t> event { xcb_poll_for_event(m_connection), std::free }) {
        // The top bit marks events that another client sent with SendEvent; masking it off leaves
        // the plain event type.
        switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
            // x and y already name the outer corner of the border, while width and height leave
            // the border out: a width of 200 with a border of 1 is stored as 202.
            if (created->parent == m_root)
                m_windows[created->window].geometry = QRect(created->x, created->y,
                    created->width + 2 * created->border_width, created->height + 2 * created->border_width);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configured = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
            if (configured->event != m_root)
                break;
            TopLevel& window = m_windows[configured->window];
            window.geometry = QRect(configured->x, configured->y, configured->width + 2 * configured->border_width,
                configured->height + 2 * configured->border_width);
            // Compares with the last known place, so a configure event that changes only the
            // stacking order adds no move. A move counts as withMap when the map event was read in
            // this same call to poll().
            if (window.atMap && window.geometry != (window.movesAfterMap.empty() ? *window.atMap : window.movesAfterMap.back().to))
                window.movesAfterMap.push_back({ window.geometry, Clock::now() - window.mappedAt,
                    std::find(mappedNow.begin(), mappedNow.end(), configured->window) != mappedNow.end() });
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* shown = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
            if (shown->event != m_root)
                break;
            TopLevel& window = m_windows[shown->window];
            // Only the first map counts; hiding and showing the window again keeps the original
            // place and time. The time is that of reading the event, so it is only as exact as the
            // polling is frequent.
            if (!window.atMap) {
                window.atMap = window.geometry;
                window.mappedAt = Clock::now();
                mappedNow.push_back(shown->window);
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            // A window given back to the root is a top-level one from now on.
            const auto* reparented = reinterpret_cast<xcb_reparent_notify_event_t*>(event.get());
            if (reparented->event == m_root && reparented->parent == m_root)
                {
                // The record starts afresh, dropping any earlier map and moves. The event carries
                // no size, so the geometry stays 0 by 0 until a configure event supplies it.
                TopLevel fresh;
                fresh.geometry = QRect(reparented->x, reparented->y, 0, 0);
                m_windows[reparented->window] = fresh;
            }
            break;
        }
        default:
            break;
        }
    }
}

bool FrameWatch::pollUntil(Clock::duration timeout, const std::function<bool()>& condition)
{
    return waitUntil(timeout, [&] {
        poll();
        return condition();
    }, 1ms);
}

std::optional<unsigned long> FrameWatch::topLevelOf(unsigned long window) const
{
    xcb_window_t current = xcb_window_t(window);
    // Climbs from parent to parent until the next one up is the root: for a client inside a frame,
    // the first step reaches the frame and the second returns it. The bound ends the climb on very
    // deep trees.
    for (int depth = 0; depth < 16; ++depth) {
        const Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr), std::free);
        if (!tree)
            return std::nullopt;
        if (tree->parent == m_root)
            return current;
        current = tree->parent;
    }
    return std::nullopt;
}

std::optional<FrameWatch::TopLevel> FrameWatch::topLevel(unsigned long id) const
{
    const auto found = m_windows.find(id);
    if (found == m_windows.end())
        return std::nullopt;
    return found->second;
}

std::uint32_t FrameWatch::atom(const char* name) const
{
    // The 0 means the atom is created if it does not exist yet, so a name nobody has used still
    // gets a valid atom.
    const Owned<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr), std::free);
    if (!atom)
        throw std::runtime_error(std::string("no atom ") + name);
    return atom->atom;
}

bool FrameWatch::compositing() const
{
    const Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(m_connection,
        xcb_get_selection_owner(m_connection, atom("_NET_WM_CM_S0")), nullptr), std::free);
    return owner && owner->owner != XCB_NONE;
}

void FrameWatch::askToClose(unsigned long window) const
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // from a pager or taskbar
    // The message goes to the root window, where the window manager listens with the redirect
    // mask; message.window says which window is meant.
    xcb_send_event(m_connection, 0, m_root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    // No reply is awaited here, so without the flush the request could stay in xcb's output
    // buffer.
    xcb_flush(m_connection);
}

unsigned long FrameWatch::focus() const
{
    const Owned<xcb_get_input_focus_reply_t> focused(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), std::free);
    return focused ? focused->focus : 0;
}

std::optional<FrameWatch::TopLevel> FrameWatch::frameOf(unsigned long window)
{
    // A top-level window created between this poll and the query below has no record yet, so the
    // result is none until a later call.
    poll();
    const std::optional<unsigned long> top = topLevelOf(window);
    if (!top)
        return std::nullopt;
    return topLevel(*top);
}

}
