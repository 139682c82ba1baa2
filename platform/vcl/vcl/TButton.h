#pragma once
// Push buttons.
//  [X] Caption (its accessible name too), OnClick; Space and Enter press the focused button.
//  [X] A handler's exception reaches the application's error box; the program goes on.
//  [ ] Default and Cancel buttons, ModalResult, images.

#include "vcl/TControl.h"

namespace vcl {

class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);

    String Caption() const;
    void SetCaption(const String& caption);
    TNotifyEvent OnClick;

    // Presses the button as a click does.
    void Click();

    bool SetProperty(const FormProperty& property, const ValueError& error) override;
    bool SetEvent(const String& name, const TNotifyEvent& handler) override;
};

}
