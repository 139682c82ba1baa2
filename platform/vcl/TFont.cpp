/*
 * Holds a font's settings and creates the GDI font from them when Handle is first called. A setter
 * that affects the GDI font drops the old handle through SettingsChanged, so the next Handle call
 * builds a new one. SetHandle goes the other way, taking over a finished font and reading the
 * settings out of it. The object owns its handle and deletes it on release.
 */
#include "vcl/TFont.h"

#include <algorithm>

namespace vcl {

namespace {

int screenPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    // Without a screen device the usual 96 pixels per inch are assumed.
    const int pixelsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

}

TFont::TFont()
    : m_pixelsPerInch(screenPixelsPerInch())
{
    // A negative height asks for the character height without internal leading. Eight points at 96
    // pixels per inch are 8 * 96 / 72 = 10.67, rounded to -11.
    m_height = -MulDiv(8, m_pixelsPerInch, 72);
}

TFont::~TFont() { ReleaseHandle(); }

void TFont::ReleaseHandle()
{
    if (m_handle) {
        DeleteObject(m_handle);
        m_handle = nullptr;
    }
}

void TFont::SettingsChanged()
{
    ReleaseHandle();
    // A width taken over by SetHandle fits only that font; zero lets the system choose one to suit
    // the height.
    m_width = 0;
    Changed();
}

const String& TFont::Name() const
{
    // The default name is looked up only when needed, then kept. The flag, not an empty name,
    // tells whether that has happened.
    if (!m_nameKnown) {
        m_name = DefaultName();
        m_nameKnown = true;
    }
    return m_name;
}

void TFont::SetName(const String& name)
{
    if (m_nameKnown && m_name == name)
        return;
    m_name = name;
    m_nameKnown = true;
    SettingsChanged();
}

void TFont::SetHeight(int height)
{
    if (m_height == height)
        return;
    m_height = height;
    SettingsChanged();
}

void TFont::SetSize(int points) { SetHeight(-MulDiv(points, m_pixelsPerInch, 72)); }

void TFont::SetCharset(TFontCharset charset)
{
    if (m_charset == charset)
        return;
    m_charset = charset;
    SettingsChanged();
}

void TFont::SetColor(TColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    // The colour is no part of the GDI font, so the handle stays; the listener still has to apply
    // it to the device.
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (m_style == style)
        return;
    m_style = style;
    SettingsChanged();
}

LOGFONTW TFont::Record() const
{
    LOGFONTW record {};
    record.lfHeight = m_height;
    record.lfWidth = m_width;
    record.lfWeight = (m_style & unsigned(TFontStyle::fsBold)) ? FW_BOLD : FW_NORMAL;
    record.lfItalic = (m_style & unsigned(TFontStyle::fsItalic)) ? 1 : 0;
    record.lfUnderline = (m_style & unsigned(TFontStyle::fsUnderline)) ? 1 : 0;
    record.lfStrikeOut = (m_style & unsigned(TFontStyle::fsStrikeOut)) ? 1 : 0;
    record.lfCharSet = m_charset;
    const String& name = Name();
    // At most 31 characters fit the 32 of the face name; the zeroed record supplies the
    // terminator.
    const std::size_t length = std::min<std::size_t>(name.size(), LF_FACESIZE - 1);
    std::copy_n(name.begin(), length, record.lfFaceName);
    return record;
}

HFONT TFont::Handle()
{
    if (!m_handle) {
        const LOGFONTW record = Record();
        m_handle = CreateFontIndirectW(&record);
    }
    return m_handle;
}

void TFont::SetHandle(HFONT handle)
{
    if (handle == m_handle)
        return;
    LOGFONTW record {};
    // For a null handle the settings stay as they are, and the next Handle call creates a font
    // from them.
    if (handle && GetObjectW(handle, sizeof record, &record) == int(sizeof record)) {
        m_height = record.lfHeight;
        m_width = record.lfWidth;
        m_charset = record.lfCharSet;
        m_name.clear();
        m_nameKnown = true;
        for (std::size_t i = 0; i < LF_FACESIZE && record.lfFaceName[i]; ++i)
            m_name += char16_t(record.lfFaceName[i]);
        // A weight is reduced to bold or not: 600 and above counts as bold, so 500 is plain.
        m_style = (record.lfWeight >= 600 ? unsigned(TFontStyle::fsBold) : 0u)
            | (record.lfItalic ? unsigned(TFontStyle::fsItalic) : 0u)
            | (record.lfUnderline ? unsigned(TFontStyle::fsUnderline) : 0u)
            | (record.lfStrikeOut ? unsigned(TFontStyle::fsStrikeOut) : 0u);
    }
    ReleaseHandle();
    // Ownership passes to this object; the caller must not delete the handle.
    m_handle = handle;
    Changed();
}

void TFont::Assign(const TFont& source)
{
    if (&source == this)
        return;
    m_name = source.m_name;
    m_nameKnown = source.m_nameKnown;
    m_height = source.m_height;
    m_charset = source.m_charset;
    m_color = source.m_color;
    m_style = source.m_style;
    m_pixelsPerInch = source.m_pixelsPerInch;
    // The source's handle is not shared, as both objects would delete it; this font creates its
    // own from the copied settings.
    ReleaseHandle();
    m_width = source.m_width;
    Changed();
}

}
