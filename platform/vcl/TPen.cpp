#include "vcl/TPen.h"

namespace vcl {

TPen::~TPen() { ReleaseHandle(); }

void TPen::ReleaseHandle()
{
    if (m_handle) {
        DeleteObject(m_handle);
        m_handle = nullptr;
    }
}

void TPen::SetColor(TColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    ReleaseHandle();
    Changed();
}

void TPen::SetWidth(int width)
{
    if (m_width == width)
        return;
    m_width = width;
    ReleaseHandle();
    Changed();
}

HPEN TPen::Handle()
{
    if (!m_handle) {
        const LOGPEN record { PS_SOLID, { m_width, 0 }, ColorToRGB(m_color) };
        m_handle = CreatePenIndirect(&record);
    }
    return m_handle;
}

}
