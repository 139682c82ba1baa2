/*
 * Turns a TColor into an RGB value: non-negative colours pass through unchanged, negative ones
 * name system colours and are looked up in the application's palette.
 */
#include "vcl/TColor.h"

#include "win32/qt.h"

#include <QApplication>
#include <QPalette>

namespace vcl {

COLORREF ColorToRGB(TColor color)
{
    if (color >= 0)
        return COLORREF(color);
    // Fetched on each call, so a changed palette shows at the next look-up.
    const QPalette palette = QApplication::palette();
    QPalette::ColorGroup group = QPalette::Active;
    switch (color) {
    case clWindowText: return win32::FromQColor(palette.color(group, QPalette::WindowText));
    case clBtnFace: return win32::FromQColor(palette.color(group, QPalette::Button));
    case clBtnText: return win32::FromQColor(palette.color(group, QPalette::ButtonText));
    case clWindow: return win32::FromQColor(palette.color(group, QPalette::Base));
    case clHighlight: return win32::FromQColor(palette.color(group, QPalette::Highlight));
    case clHighlightText: return win32::FromQColor(palette.color(group, QPalette::HighlightedText));
    // Grey text is the one colour taken from the Disabled group.
    case clGrayText: return win32::FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case clBackground:
    case clScrollBar: return win32::FromQColor(palette.color(group, QPalette::Window));
    // A negative value not listed above gives 0, which is black.
    default: return 0;
    }
}

}
