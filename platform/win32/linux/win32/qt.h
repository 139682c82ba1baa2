#pragma once
// Where the layer meets Qt: for the framework classes above it, not for program code.
//  [X] Font records resolved to Qt fonts (substitution table, then fontconfig).
//  [X] The reference screen: size in pixels and millimetres, logical pixels per inch.
//  [X] Device contexts that draw through a QPainter; windows as QWidgets.
//  [X] What a window's frame offers, as the Motif window manager hints say on an X11 display:
//      moving always; resizing, the window menu with the close button, and the minimise and
//      maximise buttons as asked. The toolkit's own hints offer resizing for every window, a
//      fixed-size one too.

#include "win32/gdi.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <string_view>

class QPainter;
class QWidget;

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

// The face that a face name of the classic system stands for here, through the layer's
// substitution table and fontconfig; a Japanese character set prefers faces covering Japanese.
QString ResolveFaceName(std::u16string_view faceName, BYTE charSet);
const ResolvedFont& ResolveFont(const LOGFONTW& font);

struct ScreenMetrics {
    SIZE pixels;
    SIZE millimetres;
    int logicalDpi { 96 };
};
ScreenMetrics ReferenceScreen();

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

// A device context drawing on the painter; released with DeleteDC. The painter must outlive it.
HDC CreatePainterDC(QPainter* painter);

struct FrameOffer {
    bool resize { true };
    bool systemMenu { true }; // the window menu and the close button
    bool minimize { true };
    bool maximize { true };
};
// Writes the hints on the window's native window, where it has one on an X11 display; the
// toolkit writes its own when it makes the native window, so the caller does this after.
void OfferFrameFunctions(const QWidget* window, const FrameOffer& offer);

HWND WindowHandle(QWidget* widget);
QWidget* WindowWidget(HWND window);

}
