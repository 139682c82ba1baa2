#pragma once
// Pens: Color and Width of a solid pen, and the handle made from them.

#include "vcl/TColor.h"
#include "vcl/TGraphicsObject.h"

#include "win32/gdi.h"

namespace vcl {

class TPen : public TGraphicsObject {
public:
    ~TPen() override;

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    int Width() const { return m_width; }
    void SetWidth(int width);
    HPEN Handle();

private:
    void ReleaseHandle();

    TColor m_color { clBlack };
    int m_width { 1 };
    HPEN m_handle { nullptr };
};

}
