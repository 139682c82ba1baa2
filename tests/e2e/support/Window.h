#pragma once
// A top-level window of a program under test, as the X server and the window manager see it.
//  [X] Found by the process that shows it (_NET_WM_PID) and, where asked, by its title;
//      only windows that the window manager manages (with WM_STATE) count.
//  [X] Client area on the screen, frame extents, title, WM_STATE, _NET_WM_STATE, activity.
//  [X] Real clicks at client coordinates; closing through the window manager.

#include "Deadline.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace e2e {

class XDisplay;

struct FrameExtents {
    int left { 0 };
    int right { 0 };
    int top { 0 };
    int bottom { 0 };
};

class Window {
public:
    // The first managed top-level window of process pid (with the title, when one is given);
    // throws std::runtime_error when none appears within timeout.
    static Window find(const XDisplay& session, qint64 pid, const QString& title = {},
        Clock::duration timeout = 15s);
    static std::optional<Window> tryFind(const XDisplay& session, qint64 pid, const QString& title = {});
    // Every managed top-level window of process pid now, in the order the server lists them.
    static std::vector<Window> all(const XDisplay& session, qint64 pid);

    unsigned long id() const { return m_id; }
    QString title() const;

    // The client area on the screen; with its position taken from the server, not from hints.
    QRect clientRect() const;
    bool viewable() const;

    // What the window manager reports of its frame (_NET_FRAME_EXTENTS), if anything.
    std::optional<FrameExtents> frameExtents() const;
    // The client area grown by the frame extents: the window's outer rectangle.
    QRect outerRect() const;

    QStringList netWmState() const;
    // "Normal", "Iconic" or "Withdrawn"; empty when the window manager set no WM_STATE.
    QString wmState() const;
    bool active() const;

    QPoint toScreen(QPoint clientPosition) const { return clientRect().topLeft() + clientPosition; }
    void click(QPoint clientPosition) const;
    // The client area cut out of a screenshot of the whole screen.
    QImage clientImage(const QImage& screenshot) const;

    // Asks the window manager to close the window, as the user would with Alt+F4.
    void requestClose() const;

private:
    Window(const XDisplay& session, unsigned long id)
        : m_session(&session)
        , m_id(id)
    {
    }

    QByteArray property(const char* name) const;

    const XDisplay* m_session;
    unsigned long m_id;
};

// The managed windows from the bottom up, as the window manager publishes them
// (_NET_CLIENT_LIST_STACKING); empty where it publishes none.
std::vector<unsigned long> stackingOrder(const XDisplay& display);
// Whether window a is stacked above window b there.
bool stackedAbove(const XDisplay& display, const Window& a, const Window& b);

}
