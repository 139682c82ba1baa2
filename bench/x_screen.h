#pragma once
// Reading the screen of an X display from outside, as a user sees it, and starting programs on
// it: the root window is painted a colour no program uses, a program's window is found by its
// process, and any area of the screen can be read back and compared with a picture.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// No program of the project paints this colour; every pixel of it in a client area is
// one the program has not painted yet.
inline constexpr unsigned long unpainted = 0xFF00FF;

inline void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// A window may go away between two requests; such errors only mean "not yet" or "no more".
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class ScreenReader {
public:
    ScreenReader()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            throw std::runtime_error("cannot open the X display that DISPLAY names");
        XSetErrorHandler(IgnoreXError);
        m_root = DefaultRootWindow(m_display);
        m_clientList = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
        XSetWindowBackground(m_display, m_root, unpainted);
        XClearWindow(m_display, m_root);
        XSync(m_display, False);
    }
    ~ScreenReader() { XCloseDisplay(m_display); }

    Display* Connection() const { return m_display; }
    Window Root() const { return m_root; }

    // The managed top-level window of the process, once the window manager lists it.
    std::optional<Window> WindowOf(pid_t pid)
    {
        for (Window window : Property(m_root, m_clientList, XA_WINDOW)) {
            const std::vector<unsigned long> owner = Property(window, m_pid, XA_CARDINAL);
            if (!owner.empty() && pid_t(owner.front()) == pid)
                return window;
        }
        return std::nullopt;
    }

    // Where the window's client area lies on the root window, once it is on screen.
    std::optional<XRectangle> ClientArea(Window window)
    {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        int x = 0;
        int y = 0;
        Window child = None;
        if (!XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child))
            return std::nullopt;
        return XRectangle { short(x), short(y), static_cast<unsigned short>(attributes.width), static_cast<unsigned short>(attributes.height) };
    }

    // What the screen shows in the area now, whichever window that is.
    std::vector<std::uint32_t> Pixels(const XRectangle& area)
    {
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(m_display, m_root, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        const std::unique_ptr<XImage, void (*)(XImage*)> owned(image, [](XImage* held) { XDestroyImage(held); });
        if (image->bits_per_pixel != 32)
            throw std::runtime_error("the display is not of 32 bits per pixel");
        pixels.resize(std::size_t(area.width) * area.height);
        for (int y = 0; y < area.height; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
            for (int x = 0; x < area.width; ++x)
                pixels[std::size_t(y) * area.width + std::size_t(x)] = line[x] & 0xFFFFFF;
        }
        return pixels;
    }

    bool Gone(pid_t pid) { return !WindowOf(pid); }

private:
    std::vector<unsigned long> Property(Window window, Atom property, Atom type)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(m_display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32) {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                values.assign(items, items + count);
            }
            XFree(data);
        }
        return values;
    }

    Display* m_display;
    Window m_root { 0 };
    Atom m_clientList { None };
    Atom m_pid { None };
};

// Starts the program with its standard streams on /dev/null.
inline pid_t Launch(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = path;
    char* arguments[] = { program.data(), nullptr };
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + path + ": " + std::strerror(failed));
    return pid;
}

// Ends the program and waits until its window has left the screen.
inline void Stop(ScreenReader& screen, pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The next start must find the screen as this one did: the window unmanaged, the root repainted.
    for (int i = 0; i < 200 && !screen.Gone(pid); ++i)
        SleepMs(5);
    SleepMs(100);
}

// The share of the pixels that are as in the reference picture of the same area.
inline double Agreement(const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>& reference)
{
    if (pixels.size() != reference.size() || pixels.empty())
        return 0;
    std::size_t same = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        same += pixels[i] == reference[i];
    return double(same) / double(pixels.size());
}

