#pragma once
// Fonts.
//  [X] Name, Height (negative: character height in pixels), SetSize in points through the
//      screen's pixels per inch, Charset, Color, Style.
//  [X] Handle: made from the font's own settings (lfWidth 0) when first asked for; setting
//      a handle makes the font own it and take its settings from it.
//  [X] Assign copies another font's settings (and shares nothing).
//  [ ] Pitch, Orientation, Quality.

#include "vcl/FormDescription.h"
#include "vcl/TColor.h"
#include "vcl/TGraphicsObject.h"

#include "win32/gdi.h"

namespace vcl {

enum class TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
inline constexpr NamedValue TFontStyleNames[] = { { u"fsBold", unsigned(TFontStyle::fsBold) },
    { u"fsItalic", unsigned(TFontStyle::fsItalic) }, { u"fsUnderline", unsigned(TFontStyle::fsUnderline) },
    { u"fsStrikeOut", unsigned(TFontStyle::fsStrikeOut) } };
using TFontStyles = unsigned;
using TFontCharset = BYTE;

class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;

    // A new font's face is the system's dialog face, looked up when first asked for.
    const String& Name() const;
    void SetName(const String& name);
    int Height() const { return m_height; }
    void SetHeight(int height);
    void SetSize(int points);
    TFontCharset Charset() const { return m_charset; }
    void SetCharset(TFontCharset charset);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    int PixelsPerInch() const { return m_pixelsPerInch; }

    HFONT Handle();
    void SetHandle(HFONT handle);

    void Assign(const TFont& source);

    // The record the font's handle is (or would be) made from.
    LOGFONTW Record() const;

private:
    // The face a new font starts with; the backend knows the system's dialog face.
    static String DefaultName();
    void ReleaseHandle();
    void SettingsChanged();

    mutable String m_name;
    mutable bool m_nameKnown { false };
    int m_height { -12 };
    TFontCharset m_charset { DEFAULT_CHARSET };
    TColor m_color { clWindowText };
    TFontStyles m_style { 0 };
    int m_pixelsPerInch { 96 };
    LONG m_width { 0 };
    HFONT m_handle { nullptr };
};

}
