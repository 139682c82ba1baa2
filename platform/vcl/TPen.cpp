/*
 * Creates a solid black pen at the first request and keeps it until it is released or the object
 * destroyed.
 */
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

HPEN TPen::Handle()
{
    if (!m_handle) {
        const LOGPEN record { PS_SOLID, { 1, 0 }, ColorToRGB(clBlack) };
        m_handle = CreatePenIndirect(&record);
    }
    return m_handle;
}

}
