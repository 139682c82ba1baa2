#pragma once
// A Wayland desktop of a test's own: a compositor drawn by its X11 backend into a window on a
// virtual display (XSession without a window manager), so that xdotool on that display reaches
// the Wayland programs as genuine input through the compositor's seat. With XWayland, the
// compositor also offers an X display, as the usual Wayland desktops do.
//  [X] A socket and runtime folder of its own.
//  [X] Programs launched as in a Wayland login session (WAYLAND_DISPLAY, XDG_SESSION_TYPE,
//      and DISPLAY with XWayland) and without QT_QPA_PLATFORM: they choose their window
//      system themselves.
//  [X] Screenshots of the compositor's output; clicks and keys as real input (the pointer is
//      moved to the corner first: an x11 backend follows the pointer by its motions).
//  [X] The XWayland display as an XDisplay, for the X tools, with the compositor's input and
//      output.

#include "XSession.h"

#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace e2e {

class NestedCompositor {
public:
    // The size a host session for a compositor has: the compositor's output fills it.
    static XSession::Options hostOptions();

    virtual ~NestedCompositor();

    NestedCompositor(const NestedCompositor&) = delete;
    NestedCompositor& operator=(const NestedCompositor&) = delete;

    // The environment of a program on this desktop.
    QProcessEnvironment environment() const;
    ChildProcess& launch(const QString& program, const QStringList& arguments = {});
    ChildProcess& launchUnderTest(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, const QString& workingDirectory = {});

    QSize screenSize() const { return m_host.screenSize(); }
    QImage screenshot() const { return m_host.screenshot(); }
    bool waitForScreen(const std::function<bool(const QImage&)>& condition, QImage& shot,
        Clock::duration timeout = 10s) const
    {
        return m_host.waitForScreen(condition, shot, timeout);
    }

    void click(QPoint screenPosition) const;
    // Keys as xdotool names them ("Return", "alt+F4"), to the surface that has the focus.
    void key(const QString& keys) const;
    // The pointer in the bottom right corner, out of the way of every window.
    void pointerAside() const;

    // The X display of XWayland; null without it.
    const XDisplay* xwayland() const;

    const ChildProcess& compositor() const { return *m_compositor; }

protected:
    // windowTitle: the start of the title of the compositor's window on the host display.
    NestedCompositor(XSession& host, const QString& windowTitle);

    XSession& host() const { return m_host; }
    const QTemporaryDir& runtime() const { return m_runtime; }
    const QString& socket() const { return m_socket; }
    // The environment the compositor itself runs in.
    QProcessEnvironment compositorEnvironment() const;
    ChildProcess& launchCompositor(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment);
    // Called once the compositor has started: its XWayland display (none without XWayland)
    // and the authority file that display asks for (none where it asks for nothing).
    void started(const QString& xwaylandDisplay, const QString& xauthority = {});

    [[noreturn]] static void fail(const QString& message);

private:
    class XWaylandDisplay;

    unsigned long compositorWindow() const;

    XSession& m_host;
    QString m_windowTitle;
    QTemporaryDir m_runtime;
    QString m_socket;
    ChildProcess* m_compositor { nullptr };
    std::unique_ptr<XWaylandDisplay> m_xwayland;
};

// GNOME's compositor, mutter, as a Wayland display server with XWayland, drawn into a window of
// the host session; it needs a session bus (XSession::Options::sessionBus).
class MutterSession : public NestedCompositor {
public:
    explicit MutterSession(XSession& host);
};

}
