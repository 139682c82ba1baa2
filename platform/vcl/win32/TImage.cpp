#include "vcl/TImage.h"

#include "ControlWindow.h"

namespace vcl {

TImage::TImage(TComponent* owner)
    : TControl(owner)
{
    // No window of its own: the form paints the view over its own face, so the window's
    // background shows wherever the picture draws nothing.
    AttachWindow(std::make_unique<ControlWindow>());
    m_picture.OnChange = [this] { PictureChanged(); };
}

// FIXME: the view has no window of its own, so nothing tells assistive technology its name.
void TImage::PictureChanged() { Invalidate(); }

}
