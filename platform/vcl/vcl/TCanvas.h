#pragma once
// Canvases: a font, a pen and a brush over a device context.
//  [X] Handle: asking for it puts the current font (its colour as text colour), pen and
//      brush into the device; a brush of any style but solid also makes the background
//      transparent. A later change of font, pen or brush takes effect at the next request.
//  [X] TextExtent through the device's text extent.
//  [ ] Pen settings, TextWidth and TextHeight, drawing shapes and bitmaps.

#include "vcl/TBrush.h"
#include "vcl/TFont.h"
#include "vcl/TPen.h"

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
    TPen m_pen;
    HDC m_dc { nullptr };
    bool m_fontChanged { true };
    bool m_brushChanged { true };
    bool m_penChanged { true };
};

}
