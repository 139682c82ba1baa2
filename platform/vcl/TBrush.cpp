/*
 * Changes the brush's style and announces it only when it differs.
 */
#include "vcl/TBrush.h"

namespace vcl {

void TBrush::SetStyle(TBrushStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    Changed();
}

}
