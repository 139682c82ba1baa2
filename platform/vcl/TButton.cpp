/*
 * Passes clicks to the OnClick handler through the application's Dispatch, so an exception thrown
 * there ends in its error box. Caption and OnClick can be set from a form description.
 */
#include "vcl/TButton.h"
#include "vcl/TApplication.h"

namespace vcl {

void TButton::Click()
{
    if (OnClick)
        Application->Dispatch([this] { OnClick(this); });
}

bool TButton::SetProperty(const FormProperty& property, const ValueError& error)
{
    if (property.name == u"Caption") {
        SetCaption(StringValue(property, error));
        return true;
    }
    return TControl::SetProperty(property, error);
}

bool TButton::SetEvent(const String& name, const TNotifyEvent& handler)
{
    if (name != u"OnClick")
        return false;
    OnClick = handler;
    return true;
}

}
