/*
 * Turns a colour into RGB: non-negative values pass through, negative ones name system colours
 * looked up in the application's current palette, and unknown ones give black.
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
    const QPalette palette = QApplication::palette();
    QPalette::ColorGroup group = QPalette::Active;
    switch (color) {
    case clWindowText: return win32::FromQColor(palette.color(group, QPalette::WindowText));
    case clBtnFace: return win32::FromQColor(palette.color(group, QPalette::Button));
    default: return 0;
    }
}

}
