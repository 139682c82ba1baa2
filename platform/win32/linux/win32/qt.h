#pragma once
// Where the layer meets Qt: for the framework classes above it, not for program code.
//  [X] Font records resolved to Qt fonts (win32/font.h); the reference screen (win32/screen.h).
//  [X] Text as Qt strings and back (both UTF-16); colours as Qt colours and back.
//  [X] Device contexts that draw through a QPainter; windows as QWidgets.
//  [X] What a window's frame offers, as the Motif window manager hints say on an X11 display:
//      moving always; resizing, the window menu with the close button, and the minimise and
//      maximise buttons as asked. The toolkit's own hints offer resizing for every window, a
//      fixed-size one too.

#include "win32/font.h"
#include "win32/gdi.h"
#include "win32/screen.h"

#include <QColor>
#include <QString>

#include <string>
#include <string_view>

class QPainter;
class QWidget;

namespace win32 {

inline QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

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
