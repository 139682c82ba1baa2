/*
 * Shows a picture inside a control, either at its own size from the top left corner or stretched
 * to the bounds. Setters that alter the display ask for a repaint, and Stretch and Transparent can
 * come from a form description.
 */
#include "vcl/TImage.h"
#include "vcl/TCanvas.h"

namespace vcl {

void TImage::Paint(TCanvas& canvas)
{
    const TGraphic* graphic = m_picture.Graphic();
    if (!graphic || graphic->Empty())
        return;
    RECT rect { 0, 0, Width(), Height() };
    // Unstretched, the control's size plays no part in the rectangle, and a larger graphic gets
    // one beyond the bounds.
    if (!m_stretch)
        rect = { 0, 0, graphic->Width(), graphic->Height() };
    graphic->Draw(canvas, rect);
}

String TImage::AccessibleName() const
{
    const TGraphic* graphic = m_picture.Graphic();
    // Without a graphic to read, a fixed name stands in for its text.
    if (!graphic || graphic->Empty())
        return EmptyName;
    return graphic->Text();
}

void TImage::SetBounds(int left, int top, int width, int height)
{
    TControl::SetBounds(left, top, width, height);
    // A stretched picture depends on the size, so the old drawing no longer fits.
    Invalidate();
}

void TImage::SetStretch(bool stretch)
{
    if (m_stretch == stretch)
        return;
    m_stretch = stretch;
    Invalidate();
}

void TImage::SetTransparent(bool transparent)
{
    if (m_transparent == transparent)
        return;
    m_transparent = transparent;
    Invalidate();
}

bool TImage::SetProperty(const FormProperty& property, const ValueError& error)
{
    if (property.name == u"Stretch")
        SetStretch(BooleanValue(property, error));
    else if (property.name == u"Transparent")
        SetTransparent(BooleanValue(property, error));
    else
        return TControl::SetProperty(property, error);
    return true;
}

}
