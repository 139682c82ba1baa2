#pragma once
// The Qt backend's part of a control: the widget that stands for it. For the backend and for
// tests of its widgets; program code never includes it.

#include "vcl/TControl.h"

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

// The control's widget; none before the backend made it, or once it is gone.
inline QWidget* WidgetOf(const TControl& control)
{
    return control.Window() ? control.Window()->widget.data() : nullptr;
}

}
