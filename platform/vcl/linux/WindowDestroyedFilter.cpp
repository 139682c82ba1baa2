/*
 * Compares the window of each X destroy notice with the main form's and ends the application on a
 * match, while every event still goes on to Qt.
 */
#include "linux/WindowDestroyedFilter.h"

#include "vcl/TApplication.h"
#include "vcl/TForm.h"

#include "linux/ControlWindow.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace vcl {

bool WindowDestroyedFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client; masked off, such a notice counts
    // too.
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
        return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const TForm* mainForm = Application->MainForm();
    if (mainForm && WidgetOf(*mainForm)->internalWinId() == WId(destroyed->window))
        Application->Terminate();
    return false;
}

}
