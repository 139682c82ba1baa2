#pragma once
// A Wayland desktop of a test's own: Weston with its desktop shell, drawn by its X11 backend
// into a window on a virtual display (XSession without a window manager), so that xdotool on
// that display reaches the Wayland programs as genuine input through Weston's seat. With
// XWayland, Weston also offers an X display, as the usual Wayland desktops do.
//  [X] A socket and runtime folder of its own; idle time 0 (an idle output stops repainting);
//      no panel, no animations, a plain background colour that no program paints.
//  [X] Programs launched as in a Wayland login session (WAYLAND_DISPLAY, XDG_SESSION_TYPE,
//      and DISPLAY with XWayland) and without QT_QPA_PLATFORM: they choose their window
//      system themselves.
//  [X] Screenshots of Weston's output; clicks and keys as real input (the pointer is moved to
//      the corner first: Weston's x11 backend follows the pointer by its motions).
//  [X] The XWayland display as an XDisplay, for the X tools, with Weston's input and output.
//  [ ] Windows of native Wayland programs have no handle outside the compositor: tests find
//      them on the screen (findImage, surfaces).

#include "XSession.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace e2e {

class WestonSession {
public:
    struct Options {
        bool xwayland { false };
    };

    // The size a host session for Weston has: Weston's output fills it.
    static XSession::Options hostOptions();
    // Weston's background, which no program paints; light enough not to count as ink.
    static constexpr QRgb background = 0xFF7FA8D0;

    WestonSession(XSession& host, const Options& options);
    ~WestonSession();

    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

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

    const ChildProcess& compositor() const { return *m_weston; }

private:
    class XWaylandDisplay;

    void start();
    unsigned long westonWindow() const;

    XSession& m_host;
    Options m_options;
    QTemporaryDir m_runtime;
    QString m_socket;
    ChildProcess* m_weston { nullptr };
    std::unique_ptr<XWaylandDisplay> m_xwayland;
};

// Where part appears in image, pixel for pixel, if anywhere (the first place, row by row).
std::optional<QPoint> findImage(const QImage& image, const QImage& part);

// The rectangles around every connected area of image not in the colour background: the
// windows on a desktop of that colour, largest first.
std::vector<QRect> surfaces(const QImage& image, QRgb background);

}
