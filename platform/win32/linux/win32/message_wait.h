#pragma once
// A wait that window messages can end, for the layer's own waits on the thread that runs the
// windows (a message-aware wait, as the classic UI thread has).
//  [X] The message sources are those of the toolkit's event loop on this thread: the display
//      connection (X11 through the toolkit's reader, Wayland), posted events (repaints,
//      deferred work), timers and socket notifiers. Qt runs them on GLib's main context;
//      the wait prepares and polls that context as its own loop would, and checks it, but
//      dispatches nothing: that is left to the caller's message loop.
//  [X] Messages that were already pending when the application's loop last turned before
//      this wait are old news to it, as they are to a classic message-aware wait: the wait
//      tells whether the loop has turned since the previous one.
//  [X] Without Qt, on a thread other than the application's, where Qt does not run the
//      events through GLib (QT_NO_GLIB), or while another thread owns the context, it
//      waits on the descriptor alone.
//  [ ] Waits on more than one descriptor.

typedef struct _GMainContext GMainContext;

namespace win32 {

struct DescriptorWait {
    short events { 0 };              // poll's revents for the descriptor; 0 when it is not ready
    bool messagePending { false };   // a message of this thread's windows waits to be dispatched
    int error { 0 };                 // errno of a failed poll (EINTR included), else 0
};

class MessageWait {
public:
    // Watches nothing when not asked to.
    explicit MessageWait(bool watch = true);
    ~MessageWait();
    MessageWait(const MessageWait&) = delete;
    MessageWait& operator=(const MessageWait&) = delete;

    // False where messages cannot be watched; Poll then waits on the descriptor alone.
    bool WatchesMessages() const { return m_context != nullptr; }
    // True when the application's loop has dispatched messages since the previous wait that
    // watched them began (counted from the application's start), so that a message pending
    // now arrived after the caller last looked.
    bool LoopTurnedSinceLastWait() const { return m_loopTurned; }

    // Waits at most timeout milliseconds (-1: no limit) until fd is readable or, where
    // messages are watched, one is pending. A message already pending returns at once.
    DescriptorWait Poll(int fd, int timeout);
    // The same wait on the descriptor alone.
    static DescriptorWait PollAlone(int fd, int timeout);

private:
    GMainContext* m_context { nullptr };
    bool m_loopTurned { false };
};

}
