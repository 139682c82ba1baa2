/*
 * Keeps a push button's caption in its window record, so one set before the window exists is used
 * when SetParent creates it.
 */
#include "vcl/TButton.h"

#include "windows/ControlWindow.h"

namespace vcl {

TButton::TButton(TComponent* owner)
    : TControl(owner)
{
    AttachWindow(std::make_unique<ControlWindow>(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON));
}

String TButton::Caption() const { return Window()->text; }

void TButton::SetCaption(const String& caption)
{
    Window()->text = caption;
    if (HWND handle = HandleOf(*this))
        SetWindowTextW(handle, win32::Wide(caption.c_str()));
}

}
