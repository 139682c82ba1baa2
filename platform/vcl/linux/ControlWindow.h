#pragma once
// The Qt backend's part of a control: the widget that stands for it. For the backend and for
// tests of its widgets; program code never includes it.

#include "vcl/TControl.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>

namespace vcl {

struct ControlWindow {
    explicit ControlWindow(QWidget* widget)
        : widget(widget)
    {
    }
    ~ControlWindow() { delete widget.data(); }

    // Guarded: a widget that its parent took with it reads as none.
    QPointer<QWidget> widget;
};

// Until a form's window is first shown, its controls keep back what the toolkit would
// announce to assistive technology: a text and the control's showing. The first announcement
// connects the program to the desktop's session bus, which takes milliseconds (or hangs with
// the bus) and which the window's first paint does not need; the form hands all of it over
// right after its window is on its way to the screen.
// True while the widget's window is a form's that has not been shown yet.
bool AnnouncementsHeld(const QWidget* widget);
// Hides a child of such a window until then and says so; false, and nothing done, otherwise.
bool HoldShowing(QWidget* child);

// Puts one of the backend's accessible-interface factories in front of the toolkit's own; asked
// by every control of its kind, it stands there once (an earlier control's entry is taken out).
inline void PutAccessibleFactoryFirst(QAccessible::InterfaceFactory factory)
{
    QAccessible::removeFactory(factory);
    QAccessible::installFactory(factory);
}

// The control's widget; none before the backend made it, or once it is gone.
inline QWidget* WidgetOf(const TControl& control)
{
    return control.Window() ? control.Window()->widget.data() : nullptr;
}

}
