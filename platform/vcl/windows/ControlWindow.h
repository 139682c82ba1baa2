#pragma once
// The Windows backend's part of a control: the window that stands for it, made once the control
// has a parent with a window (an image view's is a static window that its form draws), or for
// a control without a window class no window at all, only its place. For the backend; program
// code never includes it.

#include "vcl/TControl.h"

#include "win32/api.h"

namespace vcl {

struct ControlWindow {
    // The system's window class of the control's window; none for a control its parent paints.
    const wchar_t* windowClass { nullptr };
    DWORD style { 0 };
    String text;

    HWND handle { nullptr };
    RECT bounds {};
    bool enabled { true };

    // A form's: the font its controls take, and the control that had the focus when it was
    // last deactivated.
    HFONT font { nullptr };
    HWND lastFocus { nullptr };

    ControlWindow() = default;
    ControlWindow(const wchar_t* windowClass, DWORD style)
        : windowClass(windowClass)
        , style(style)
    {
    }
    ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;
};

// The control whose window this is, if the window is one of the framework's.
TControl* ControlOfWindow(HWND window);
void SetControlOfWindow(HWND window, TControl* control);

// The control's window; none before the backend made it.
inline HWND HandleOf(const TControl& control) { return control.Window() ? control.Window()->handle : nullptr; }

}
