#pragma once
// Brushes: Style (solid or clear) over the colour white.

#include "vcl/TColor.h"
#include "vcl/TGraphicsObject.h"

namespace vcl {

enum class TBrushStyle { bsSolid, bsClear };

class TBrush : public TGraphicsObject {
public:
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style);
    TColor Color() const { return clWhite; }

private:
    TBrushStyle m_style { TBrushStyle::bsSolid };
};

}
