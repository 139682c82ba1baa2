#pragma once
// Font records as Qt fonts, for the graphics calls and the framework's Qt backend.
//  [X] A classic face name resolved through the layer's substitution table, then fontconfig;
//      a Japanese character set prefers faces that cover Japanese.
//  [X] A LOGFONTW as a Qt font, drawn as outlines: a negative lfHeight is the character (em)
//      height in pixels, none the system's 12 pixels; a non-zero lfWidth is the average
//      character width, applied as a horizontal scale; weight, italic, underline, strike-out.
//  [X] The width of a text in a resolved font.
//  [ ] A positive lfHeight (the cell height), escapement, orientation, quality.

#include "win32/gdi.h"

#include <QFont>
#include <QString>

#include <string>
#include <string_view>

namespace win32 {

struct ResolvedFont {
    QFont font;
    // Glyphs are drawn with this horizontal scale, so that a record with an explicit
    // lfWidth gets exactly that average character width, fallback glyphs included.
    double horizontalScale { 1.0 };
    int ascent { 0 };
    int descent { 0 };
    int averageCharWidth { 0 };
};

// The face that a face name of the classic system stands for here.
QString ResolveFaceName(std::u16string_view faceName, BYTE charSet);
// Resolved once per record; the reference stays valid for the life of the process.
const ResolvedFont& ResolveFont(const LOGFONTW& font);
LONG TextWidth(const ResolvedFont& resolved, const std::u16string& text);

}
