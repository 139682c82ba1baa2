#pragma once
// Canvases: a font and a brush over a device context.
//  [X] Handle: asking for it puts the current font (its colour as text colour) into the
//      device, and the brush as the background: a solid brush's colour, opaque; any other
//      style, transparent. A later change of font or brush takes effect at the next request.
//  [X] TextExtent through the device's text extent.
//  [ ] Pens, the brush as a fill, TextWidth and TextHeight, drawing shapes and bitmaps.

#include "vcl/TBrush.h"
#include "vcl/TFont.h"

#include "win32/gdi.h"

namespace vcl {

class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;

    TFont* Font() { return &m_font; }
    TBrush* Brush() { return &m_brush; }

    HDC Handle();

    SIZE TextExtent(const String& text);

protected:
    // Makes the device context; the canvas keeps it until ReleaseDevice.
    virtual HDC CreateDevice() = 0;
    void ReleaseDevice();

private:
    void SelectState();

    TFont m_font;
    TBrush m_brush;
    HDC m_dc { nullptr };
    bool m_fontChanged { true };
    bool m_brushChanged { true };
};

}
