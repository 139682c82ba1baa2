/*
 * Hands out a device context that is created on first use and brought up to date each time it is
 * asked for. Changes to the font or brush only raise a flag; Handle then selects what changed.
 * After ReleaseDevice both flags are up again, so the next device receives the full state.
 */
#include "vcl/TCanvas.h"
#include "vcl/Exception.h"

#include "win32/error.h"
#include "vcl/SysUtils.h"

namespace vcl {

TCanvas::TCanvas()
{
    m_font.OnChange = [this] { m_fontChanged = true; };
    m_brush.OnChange = [this] { m_brushChanged = true; };
}

TCanvas::~TCanvas() = default;

void TCanvas::ReleaseDevice()
{
    // Nothing of the canvas stays selected in a device that is gone.
    m_dc = nullptr;
    m_fontChanged = m_brushChanged = true;
}

HDC TCanvas::Handle()
{
    if (!m_dc) {
        m_dc = CreateDevice();
        if (!m_dc)
            throw EOutOfResources(u"描画デバイスを作成できません: " + SysErrorMessage(GetLastError()));
    }
    SelectState();
    return m_dc;
}

void TCanvas::SelectState()
{
    if (m_fontChanged) {
        SelectObject(m_dc, m_font.Handle());
        SetTextColor(m_dc, ColorToRGB(m_font.Color()));
        m_fontChanged = false;
    }
    if (m_brushChanged) {
        // Any style but solid leaves the background behind text untouched.
        if (m_brush.Style() == TBrushStyle::bsSolid) {
            SetBkColor(m_dc, ColorToRGB(m_brush.Color()));
            SetBkMode(m_dc, OPAQUE);
        } else {
            SetBkMode(m_dc, TRANSPARENT);
        }
        m_brushChanged = false;
    }
}

SIZE TCanvas::TextExtent(const String& text)
{
    SIZE size;
    // Measuring through Handle ensures that the current font is selected first.
    GetTextExtentPoint32W(Handle(), text.c_str(), int(text.size()), &size);
    return size;
}

}
