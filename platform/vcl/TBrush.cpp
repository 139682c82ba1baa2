#include "vcl/TBrush.h"

namespace vcl {

TBrush::~TBrush() { ReleaseHandle(); }

void TBrush::ReleaseHandle()
{
    if (m_handle) {
        DeleteObject(m_handle);
        m_handle = nullptr;
    }
}

void TBrush::SetStyle(TBrushStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    ReleaseHandle();
    Changed();
}

HBRUSH TBrush::Handle()
{
    if (!m_handle) {
        const LOGBRUSH record { UINT(m_style == TBrushStyle::bsSolid ? BS_SOLID : BS_NULL), ColorToRGB(Color()), 0 };
        m_handle = CreateBrushIndirect(&record);
    }
    return m_handle;
}

}
