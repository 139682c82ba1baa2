#pragma once
// Brushes: Style (solid or clear) over the colour white, and the handle made from them.

#include "vcl/TColor.h"
#include "vcl/TGraphicsObject.h"

#include "win32/gdi.h"

namespace vcl {

enum class TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
    ~TBrush() override;

    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style);
    TColor Color() const { return clWhite; }
    HBRUSH Handle();

private:
    void ReleaseHandle();

    TBrushStyle m_style { TBrushStyle::bsSolid };
    HBRUSH m_handle { nullptr };
};

}
