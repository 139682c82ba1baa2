#pragma once
// An X session of a test's own: a virtual display (Xvfb) on a free display number and a window
// manager on it (openbox unless asked for another desktop's), torn down with everything started
// in it.
//  [X] Display number chosen by the server itself (-displayfd), so sessions run side by side.
//  [X] Programs launched with DISPLAY set and Qt on xcb; nothing of the caller's desktop leaks
//      in (no Wayland, no scale factors, a window manager configuration of its own).
//  [X] Screenshots of the whole screen as QImage; real pointer clicks at screen positions.
//  [X] Where asked, a session bus of its own (dbus-daemon), as a desktop session has; the
//      services it starts on demand end with the session.
//  [X] Teardown stops the programs, the window manager and the server, then kills and reaps
//      any process left over from them (the test process is their subreaper).

#include "ChildProcess.h"
#include "Deadline.h"

#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

namespace e2e {

// An X display that the harness reaches through the X tools (xdotool, xprop, xwininfo,
// import): what a program shown on it sees, screenshots of what it shows, real input.
class XDisplay {
public:
    virtual ~XDisplay() = default;

    virtual const QString& display() const = 0;
    // The environment for a program shown on this display.
    virtual QProcessEnvironment environment() const = 0;

    // Runs an X tool (xdotool, xprop, ...) against this display and returns its output.
    QByteArray tool(const QString& program, const QStringList& arguments) const;
    ToolResult tryTool(const QString& program, const QStringList& arguments) const;

    // The whole screen as the server has it (GetImage of the root window).
    virtual QImage screenshot() const;
    // Takes screenshots until one shows what condition asks for and equals the one before it
    // (the screen has settled), or timeout passes; shot is the last one taken, the result
    // whether the condition held.
    bool waitForScreen(const std::function<bool(const QImage&)>& condition, QImage& shot,
        Clock::duration timeout = 10s) const;
    virtual void click(QPoint screenPosition) const;
    // Keys as xdotool names them ("Return", "alt+F4"), to the window that has the focus.
    virtual void key(const QString& keys) const;
    void movePointer(QPoint screenPosition) const;
    QPoint pointer() const;
};

// The window managers a session can run, each as its desktop ships it: its own defaults, its
// own decoration and, where it has one, its own compositor.
enum class WindowManager {
    None,
    Openbox,
    Xfwm4, // Xfce
    KWin, // KDE Plasma's kwin_x11, with the Breeze decoration
    Mutter, // GNOME's, on X11
};

// The program that runs a window manager and what it is called in messages.
QString windowManagerProgram(WindowManager manager);

class XSession : public XDisplay {
public:
    struct Options {
        QSize screen { 1280, 1024 };
        int depth { 24 };
        int dpi { 96 };
        WindowManager windowManager { WindowManager::Openbox };
        // Given to the window manager as well (xfwm4's "--compositor=off", say).
        QStringList windowManagerArguments;
        // A session bus of the session's own; without it, the caller's (if any) is left as is.
        bool sessionBus { false };
    };

    XSession();
    explicit XSession(const Options& options);
    ~XSession() override;

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const QString& display() const override { return m_display; }
    QSize screenSize() const { return m_options.screen; }

    QProcessEnvironment environment() const override;

    // Starts program on this display, with environment() unless told otherwise; the session
    // stops it at teardown at the latest.
    ChildProcess& launch(const QString& program, const QStringList& arguments = {});
    ChildProcess& launch(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment);
    ChildProcess& launch(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, const QString& workingDirectory);
    // As launch, for a program under test: through the launcher, where one is set (Programs.h).
    ChildProcess& launchUnderTest(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, const QString& workingDirectory = {});

    // The programs launched in this session, in the order of their start.
    std::vector<const ChildProcess*> programs() const;

    const ChildProcess& server() const { return *m_server; }
    const ChildProcess* windowManager() const { return m_windowManager.get(); }
    const ChildProcess* sessionBus() const { return m_bus.get(); }

private:
    void startServer();
    void startSessionBus();
    void startWindowManager();
    void stopAll();

    Options m_options;
    QTemporaryDir m_home;
    QString m_display;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_bus;
    QString m_busAddress;
    std::unique_ptr<ChildProcess> m_windowManager;
    std::vector<std::unique_ptr<ChildProcess>> m_programs;
};

// A connection of its own to display, with the display's authority file where it has one;
// throws std::runtime_error when it cannot be made. Ends with xcb_disconnect.
xcb_connection_t* connectTo(const XDisplay& display);
// The root window's contents on connection, in 32 bits a pixel; a null image where the server
// gives none in the depth of 24 bits.
QImage grabScreen(xcb_connection_t* connection);

// Makes the test process the reaper of every orphan that its children leave, so that teardown
// can find and end them. Called once by the test main.
void becomeSubreaper();

// The processes whose parent is parent, as /proc shows them now.
std::vector<pid_t> childrenOf(pid_t parent);
// The children of those: what the command interpreters that Tarnwick started have started.
std::vector<pid_t> grandchildrenOf(pid_t parent);

// Kills and reaps the children of the test process that no ChildProcess owns (orphans
// adopted as subreaper), and their descendants in turn.
void killStrayChildren();

}
