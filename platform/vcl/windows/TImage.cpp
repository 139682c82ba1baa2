#include "vcl/TImage.h"

#include "windows/ControlWindow.h"

namespace vcl {

TImage::TImage(TComponent* owner)
    : TControl(owner)
{
    // A static window of its own, which the form paints (WM_DRAWITEM) with its face behind the
    // picture: the window's text names the view for assistive technology. Clicks go through
    // it to the form, and it stays beneath the buttons it may grow over.
    AttachWindow(std::make_unique<ControlWindow>(L"STATIC", DWORD(SS_OWNERDRAW | WS_CLIPSIBLINGS)));
    Window()->text = AccessibleName();
    m_picture.OnChange = [this] { PictureChanged(); };
}

void TImage::PictureChanged()
{
    Invalidate();
    ControlWindow& window = *Window();
    window.text = AccessibleName();
    if (window.handle)
        SetWindowTextW(window.handle, win32::Wide(window.text.c_str()));
}

}
