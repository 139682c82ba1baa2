#pragma once
// Pointer input as a user's, through the XTest extension, as xdotool sends it.

#include <X11/Xlib.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

// The XTest calls, from the run-time library that xdotool brings along.
class FakeInput {
public:
    explicit FakeInput(Display* display)
        : m_display(display)
        , m_library(dlopen("libXtst.so.6", RTLD_NOW))
    {
        if (!m_library)
            throw std::runtime_error(std::string("cannot load libXtst.so.6: ") + dlerror());
        m_motion = reinterpret_cast<Motion>(dlsym(m_library, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<Button>(dlsym(m_library, "XTestFakeButtonEvent"));
        if (!m_motion || !m_button)
            throw std::runtime_error("libXtst.so.6 lacks the fake input calls");
    }
    // The library stays loaded: it hooks the closing of the display, which comes later.

    void MoveTo(int x, int y)
    {
        m_motion(m_display, -1, x, y, CurrentTime);
        XFlush(m_display);
    }

    void Click()
    {
        m_button(m_display, Button1, True, CurrentTime);
        m_button(m_display, Button1, False, CurrentTime);
        XFlush(m_display);
    }

private:
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    Display* m_display;
    void* m_library;
    Motion m_motion { nullptr };
    Button m_button { nullptr };
};
