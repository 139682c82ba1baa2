#include "win32/message_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <glib.h>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <vector>

namespace win32 {

namespace {

// The turns of the application thread's event loop, counted from the application's start:
// each message-dispatching turn begins with the dispatcher's awake signal.
struct LoopTurns {
    QPointer<QAbstractEventDispatcher> dispatcher;
    std::uint64_t turns { 0 };
    std::uint64_t atLastWait { 0 };
};

LoopTurns applicationLoop;

void CountLoopTurns()
{
    applicationLoop = {};
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    if (!dispatcher)
        return;
    applicationLoop.dispatcher = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { ++applicationLoop.turns; });
}

Q_COREAPP_STARTUP_FUNCTION(CountLoopTurns)

// Qt's GLib dispatcher runs the thread's events on the thread's default main context. The
// display connection needs no descriptor of its own here: Qt's X11 plugin reads it on a
// thread of its own and wakes that context for every event it queues, and its Wayland
// plugin watches its connection through a socket notifier of the context.
GMainContext* ToolkitContext()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher != applicationLoop.dispatcher || !dispatcher->inherits("QEventDispatcherGlib"))
        return nullptr;
    GMainContext* context = g_main_context_ref_thread_default();
    if (!g_main_context_acquire(context)) {
        g_main_context_unref(context);
        return nullptr;
    }
    return context;
}

int Shorter(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

}

MessageWait::MessageWait(bool watch)
    : m_context(watch ? ToolkitContext() : nullptr)
{
    if (!m_context)
        return;
    m_loopTurned = applicationLoop.turns != applicationLoop.atLastWait;
    applicationLoop.atLastWait = applicationLoop.turns;
}

MessageWait::~MessageWait()
{
    if (m_context) {
        g_main_context_release(m_context);
        g_main_context_unref(m_context);
    }
}

DescriptorWait MessageWait::PollAlone(int fd, int timeout)
{
    pollfd watched { fd, POLLIN, 0 };
    const int ready = poll(&watched, 1, timeout);
    return { ready > 0 ? watched.revents : short(0), false, ready < 0 ? errno : 0 };
}

DescriptorWait MessageWait::Poll(int fd, int timeout)
{
    if (!m_context)
        return PollAlone(fd, timeout);

    // One turn of the context's own iteration without its dispatch: a source found ready is
    // dispatched by the next iteration, which the caller's message loop runs.
    gint priority = 0;
    const bool readyNow = g_main_context_prepare(m_context, &priority);
    std::vector<GPollFD> sources(8);
    gint contextTimeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(m_context, priority, &contextTimeout, sources.data(), gint(sources.size())))
        > gint(sources.size()))
        sources.resize(size_t(count));
    std::vector<pollfd> watched { { fd, POLLIN, 0 } };
    for (gint i = 0; i < count; ++i)
        watched.push_back({ sources[size_t(i)].fd, short(sources[size_t(i)].events), 0 });

    const int ready = poll(watched.data(), nfds_t(watched.size()), readyNow ? 0 : Shorter(timeout, contextTimeout));
    const int error = ready < 0 ? errno : 0;
    for (gint i = 0; i < count; ++i)
        sources[size_t(i)].revents = ready > 0 ? gushort(watched[size_t(i) + 1].revents) : 0;
    const bool pending = g_main_context_check(m_context, priority, sources.data(), count);
    return { ready > 0 ? watched[0].revents : short(0), pending, error };
}

}
