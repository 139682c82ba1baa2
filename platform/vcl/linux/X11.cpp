#include "linux/X11.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace vcl {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template<typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<QMargins> ReadExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QMargins(int(values[0]), int(values[2]), int(values[1]), int(values[3]));
}

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

using Clock = std::chrono::steady_clock;

// A request sent ahead of the window's first show, whose answer is awaited there.
struct Asked {
    xcb_window_t window;
    xcb_window_t root;
    xcb_atom_t request;
    xcb_atom_t extents;
    Clock::time_point at;
};
std::optional<Asked> askedEarly;

void Ask(xcb_connection_t* connection, const Asked& asked)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = asked.window;
    message.type = asked.request;
    xcb_send_event(connection, 0, asked.root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// The atoms of the request and whether the window manager lists it. The answers to the
// first look-up are on their way since the application started (LookUpFrameExtentsSupport).
struct Support {
    xcb_atom_t request;
    xcb_atom_t extents;
    bool listed;
    bool extentsListed { false };
};
std::optional<Support> lastSupport;

struct SupportLookUp {
    xcb_connection_t* connection;
    xcb_intern_atom_cookie_t request;
    xcb_intern_atom_cookie_t extents;
    xcb_get_property_cookie_t supported;
};
std::optional<SupportLookUp> lookUpStarted;

// Sends the questions; the one round trip waited for is _NET_SUPPORTED's atom, which the
// property request needs.
SupportLookUp StartLookUp(xcb_connection_t* connection, xcb_window_t root)
{
    const auto intern = [connection](const char* name) {
        return xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    };
    SupportLookUp lookUp { connection, intern("_NET_REQUEST_FRAME_EXTENTS"), intern("_NET_FRAME_EXTENTS"), {} };
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    lookUp.supported = xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096);
    return lookUp;
}

xcb_atom_t AtomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

Support FinishLookUp(const SupportLookUp& lookUp)
{
    xcb_connection_t* connection = lookUp.connection;
    Support support { AtomOf(connection, lookUp.request), AtomOf(connection, lookUp.extents), false };
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, lookUp.supported, nullptr));
    if (!reply || reply->format != 32 || support.request == XCB_ATOM_NONE)
        return support;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    support.listed = std::find(atoms, atoms + count, support.request) != atoms + count;
    support.extentsListed = std::find(atoms, atoms + count, support.extents) != atoms + count;
    return support;
}

xcb_window_t RootOf(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The window manager's support of the request, and the native window to ask for.
std::optional<Asked> Prepare(xcb_connection_t* connection, QWidget* window)
{
    const xcb_window_t root = RootOf(connection);
    if (root == XCB_WINDOW_NONE)
        return std::nullopt;
    // The look-up begun at the start is for the first window; later ones ask the window
    // manager of the moment.
    std::optional<SupportLookUp> started;
    started.swap(lookUpStarted);
    const Support support = FinishLookUp(started && started->connection == connection ? *started : StartLookUp(connection, root));
    lastSupport = support;
    if (support.extents == XCB_ATOM_NONE || !support.listed)
        return std::nullopt;
    // Only now the native window: one made before it is placed would appear where the window
    // manager puts new windows, where the manager (Weston's, say) takes a window's place only
    // from the window as it was made.
    return Asked { xcb_window_t(window->winId()), root, support.request, support.extents, Clock::now() };
}

}

void LookUpFrameExtentsSupport()
{
    xcb_connection_t* connection = Connection();
    if (!connection || lookUpStarted)
        return;
    const xcb_window_t root = RootOf(connection);
    if (root != XCB_WINDOW_NONE)
        lookUpStarted = StartLookUp(connection, root);
}

void AskFrameExtentsEarly(QWidget* window)
{
    xcb_connection_t* connection = Connection();
    if (!connection || !window || !window->isWindow() || window->internalWinId())
        return;
    askedEarly = Prepare(connection, window);
    if (askedEarly)
        Ask(connection, *askedEarly);
}

bool FramesToldOnlyOnceMapped()
{
    return Connection() && lastSupport && lastSupport->extentsListed && !lastSupport->listed;
}

std::optional<QRect> FrameRectNow(const QWidget* window)
{
    xcb_connection_t* connection = Connection();
    if (!connection || !window || !window->isWindow() || !window->internalWinId())
        return std::nullopt;
    xcb_window_t frame = xcb_window_t(window->internalWinId());
    for (int depth = 0; depth < 16; ++depth) {
        const ReplyPointer<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        frame = tree->parent;
    }
    if (frame == xcb_window_t(window->internalWinId()))
        return std::nullopt;
    const ReplyPointer<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr));
    if (!geometry)
        return std::nullopt;
    const int border = 2 * geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
}

void FlushDisplayConnection()
{
    if (xcb_connection_t* connection = Connection())
        xcb_flush(connection);
}

std::optional<QMargins> FrameExtentsBeforeMapping(QWidget* window, int timeoutMs)
{
    xcb_connection_t* connection = Connection();
    if (!connection || !window || !window->isWindow())
        return std::nullopt;
    // A window made anew since the early request (its kind changed) is asked again.
    std::optional<Asked> asked;
    if (askedEarly && window->internalWinId() && askedEarly->window == xcb_window_t(window->internalWinId()))
        asked = askedEarly;
    askedEarly.reset();
    if (!asked) {
        asked = Prepare(connection, window);
        if (!asked)
            return std::nullopt;
        if (auto known = ReadExtents(connection, asked->window, asked->extents))
            return known;
        Ask(connection, *asked);
    }

    // The answer is a property change, whose event the toolkit's own reader takes: the
    // property is read until it is there. A window manager still starting up may not listen
    // yet, and a request sent then reaches no one: it is asked again now and then.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (auto answered = ReadExtents(connection, asked->window, asked->extents))
            return answered;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return std::nullopt;
        if (now - asked->at >= std::chrono::milliseconds(50)) {
            asked->at = now;
            Ask(connection, *asked);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}
