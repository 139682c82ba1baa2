/*
 * Implements the font, device context and text calls on top of Qt. Fonts and devices are handed
 * out as pointers and entered in two sets, which the calls consult before they read through a
 * handle. A device carries its current font, colours and background mode; the setters change that
 * state, return the old value and pass the change to Record. Measuring and drawing resolve the
 * device's font through ResolveFont, and DrawTextW then records, paints or only measures,
 * depending on the device's kind.
 */
#include "win32/gdi.h"

#include "device_context.h"
#include "win32/error.h"
#include "win32/qt.h"
#include "win32/testing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace {

// The handles the layer gave out and that are still alive; a handle not in here is refused.
std::unordered_set<const GdiObject*> liveObjects;
// NewDevice adds to this set and DeleteDC removes from it.
std::unordered_set<const DeviceContext*> liveDevices;

// When set, GetTextMetricsW returns it in place of real metrics; text extents and drawing do not
// look at it.
std::optional<TEXTMETRICW> metricsOverride;

// The font a new device starts with: 12 pixels high, with a face that ResolveFaceName maps to the
// default sans family.
GdiObject makeStockFont()
{
    GdiObject object;
    object.stock = true;
    object.font.lfHeight = -12;
    object.font.lfWeight = FW_NORMAL;
    object.font.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view face = u"MS Shell Dlg";
    std::copy(face.begin(), face.end(), object.font.lfFaceName);
    return object;
}

// It has static storage and stays out of liveObjects, so validObject has to name it separately and
// it must never reach delete.
GdiObject stockFont = makeStockFont();

// NOTE: a stale handle points at freed memory, so it is only compared, never read.
GdiObject* validObject(HGDIOBJ handle)
{
    if (handle && (liveObjects.contains(handle) || handle == &stockFont))
        return handle;
    return nullptr;
}

// A negative length means the text runs to its terminator; otherwise exactly that many characters
// are taken, embedded zeros included.
std::u16string textOf(LPCWSTR text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        return std::u16string(text);
    return std::u16string(text, std::size_t(length));
}

}

namespace win32 {

// Sets both the handle, which SelectObject returns as the previous object, and the copied record,
// which measuring and drawing use.
DeviceState DefaultDeviceState()
{
    DeviceState state;
    state.selectedFont = &stockFont;
    state.font = stockFont.font;
    return state;
}

// The device has no painter yet and lives until DeleteDC.
HDC NewDevice(DeviceContext::Kind kind, const ScreenMetrics& reference)
{
    auto* dc = new DeviceContext { kind, DefaultDeviceState(), reference, nullptr, nullptr };
    liveDevices.insert(dc);
    return dc;
}

// Sets the last error itself, so callers need only return their own failure value.
DeviceContext* ValidDevice(HDC dc)
{
    if (dc && liveDevices.contains(dc))
        return dc;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Works from a painter and a state rather than a device handle. The text goes out as one line,
// whatever the format.
void PaintText(QPainter& painter, const DeviceState& state, const std::u16string& text, const RECT& rect,
    UINT format)
{
    const auto& resolved = ResolveFont(state.font);
    const LONG width = TextWidth(resolved, text);
    const LONG height = resolved.ascent + resolved.descent;
    LONG x = rect.left;
    // With left 10, right 110 and a text width of 40, centring gives 10 + (100 - 40) / 2 = 40.
    // Text wider than the rectangle starts to the left of it.
    if (format & DT_CENTER)
        x = rect.left + (rect.right - rect.left - width) / 2;
    else if (format & DT_RIGHT)
        x = rect.right - width;
    LONG y = rect.top;
    // Vertical alignment counts only together with DT_SINGLELINE; otherwise the text stays at the
    // top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect.top + (rect.bottom - rect.top - height) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - height;
    }

    // The clip, font, pen and transform set below are undone by restore, so the caller's painter
    // comes back as it was.
    painter.save();
    if (!(format & DT_NOCLIP))
        painter.setClipRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
            Qt::IntersectClip);
    // Filled before the transform is changed, because width already includes the horizontal scale
    // and would otherwise be scaled twice.
    if (state.bkMode == OPAQUE)
        painter.fillRect(QRect(x, y, width, height), ToQColor(state.bkColor));
    painter.setFont(resolved.font);
    painter.setPen(ToQColor(state.textColor));
    // drawText places the baseline at the given point, so the origin moves down by the ascent.
    // Translating before scaling keeps x itself from being stretched.
    painter.translate(x, y + resolved.ascent);
    painter.scale(resolved.horizontalScale, 1.0);
    painter.drawText(QPointF(0, 0), ToQString(text));
    painter.restore();
}

// A COLORREF has no alpha, so the result is opaque; FromQColor drops any alpha on the way back.
QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF FromQColor(const QColor& color) { return RGB(BYTE(color.red()), BYTE(color.green()), BYTE(color.blue())); }

// The device only borrows the painter, which must be non-null and alive whenever DrawTextW is
// called on it.
HDC CreatePainterDC(QPainter* painter)
{
    HDC dc = NewDevice(DeviceContext::Kind::Painter, ReferenceScreen());
    dc->painter = painter;
    return dc;
}

namespace testing {

// Passing an empty optional brings the real metrics back.
void SetTextMetrics(std::optional<TEXTMETRICW> metrics) { metricsOverride = metrics; }
long LiveGdiObjects() { return long(liveObjects.size()); }
long LiveDeviceContexts() { return long(liveDevices.size()); }

}

}

// Computes a * b / c with halves rounded away from zero: MulDiv(-7, 1, 2) works out (7 + 1) / 2 =
// 4 and returns -4. A zero divisor or a result too large for int gives -1, which is also a
// possible genuine result.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product of two ints fits in 64 bits, so it cannot overflow here.
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const unsigned long long magnitude = product < 0 ? 0ULL - static_cast<unsigned long long>(product)
                                                     : static_cast<unsigned long long>(product);
    // Negated as a 64-bit unsigned value, because the lowest int has no positive int counterpart.
    const unsigned long long divisor = c < 0 ? 0ULL - static_cast<unsigned long long>(c)
                                             : static_cast<unsigned long long>(c);
    const unsigned long long quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
        return -1;
    return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* created = new GdiObject { *font };
    // Guarantees a terminator in the stored copy, since ResolveFont finds the end of the face name
    // by looking for one.
    created->font.lfFaceName[LF_FACESIZE - 1] = 0;
    liveObjects.insert(created);
    return created;
}

int GetObjectW(HGDIOBJ handle, int size, void* buffer)
{
    const GdiObject* object = validObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int full = int(sizeof(LOGFONTW));
    // Comes before the size check, so a caller can ask for the needed size with a null buffer and
    // a size of zero.
    if (!buffer)
        return full;
    if (size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A smaller buffer gets just the leading bytes of the record, and the return value says how
    // many.
    const int copied = std::min(size, full);
    std::memcpy(buffer, &object->font, std::size_t(copied));
    return copied;
}

BOOL DeleteObject(HGDIOBJ handle)
{
    GdiObject* object = validObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Deleting the stock font reports success but leaves it in place, as devices start with it
    // selected.
    if (object->stock)
        return TRUE;
    liveObjects.erase(object);
    delete object;
    return TRUE;
}

// Each call creates a new device, which the caller must give back through ReleaseDC or DeleteDC.
HDC GetDC(HWND) { return win32::NewDevice(DeviceContext::Kind::Screen, win32::ReferenceScreen()); }

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

BOOL DeleteDC(HDC handle)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return FALSE;
    liveDevices.erase(dc);
    delete dc;
    return TRUE;
}

// An index not listed gives 0 without setting an error, while a bad handle gives 0 with one.
int GetDeviceCaps(HDC handle, int index)
{
    const DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return 0;
    const auto& reference = dc->reference;
    switch (index) {
    case HORZRES: return reference.pixels.cx;
    case VERTRES: return reference.pixels.cy;
    case HORZSIZE: return reference.millimetres.cx;
    case VERTSIZE: return reference.millimetres.cy;
    case LOGPIXELSY: return reference.logicalDpi;
    default: return 0;
    }
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    const GdiObject* object = validObject(objectHandle);
    // Both handles are checked before anything changes, so a failed call leaves the old font
    // selected.
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto& state = dc->state;
    HGDIOBJ previous = state.selectedFont;
    state.selectedFont = objectHandle;
    // The record is copied, so the device can go on measuring and drawing with this font after the
    // object is deleted.
    state.font = object->font;
    win32::Record(dc, win32::SelectFontRecord { object->font });
    return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->state.textColor;
    dc->state.textColor = color;
    win32::Record(dc, win32::SetTextColorRecord { color });
    return previous;
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->state.bkColor;
    dc->state.bkColor = color;
    win32::Record(dc, win32::SetBkColorRecord { color });
    return previous;
}

int SetBkMode(HDC handle, int mode)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return 0;
    // Other modes are refused before the state changes. The failure value 0 cannot be mistaken for
    // a previous mode, as TRANSPARENT is 1 and OPAQUE is 2.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = dc->state.bkMode;
    dc->state.bkMode = mode;
    win32::Record(dc, win32::SetBkModeRecord { mode });
    return previous;
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics)
{
    const DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return FALSE;
    if (!metrics) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The handle and pointer checks come first, so they still apply while an override is set.
    if (metricsOverride) {
        *metrics = *metricsOverride;
        return TRUE;
    }
    const auto& font = dc->state.font;
    const auto& resolved = win32::ResolveFont(font);
    const QFontMetricsF qmetrics(resolved.font);
    TEXTMETRICW tm;
    tm.tmAscent = resolved.ascent;
    tm.tmDescent = resolved.descent;
    tm.tmHeight = resolved.ascent + resolved.descent;
    // The part of the line height beyond the em size, never below zero: ascent 15 and descent 4 at
    // 16 pixels give 3.
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - resolved.font.pixelSize());
    tm.tmAveCharWidth = resolved.averageCharWidth;
    // Qt reports the unstretched width, so the scale is applied here, as TextWidth does.
    tm.tmMaxCharWidth = LONG(std::lround(qmetrics.maxWidth() * resolved.horizontalScale));
    // Reports the weight asked for, with zero read as normal. A weight of 500 is reported as 500
    // although ResolveFont draws it as Normal.
    tm.tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    tm.tmDigitizedAspectX = dc->reference.logicalDpi;
    tm.tmDigitizedAspectY = dc->reference.logicalDpi;
    // The character range, default and break characters are fixed values, not read from the font.
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x30FB;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font.lfItalic;
    tm.tmUnderlined = font.lfUnderline;
    tm.tmStruckOut = font.lfStrikeOut;
    tm.tmCharSet = font.lfCharSet;
    *metrics = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int length, SIZE* size)
{
    const DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return FALSE;
    // Unlike DrawTextW, this call refuses a negative length. Null text is accepted with length
    // zero and measures zero wide.
    if (!size || length < 0 || (!text && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& resolved = win32::ResolveFont(dc->state.font);
    size->cx = win32::TextWidth(resolved, textOf(text, length));
    size->cy = resolved.ascent + resolved.descent;
    return TRUE;
}

// Returns the height of one line for each kind of device, or 0 on failure. Null text is accepted
// only with length zero.
int DrawTextW(HDC handle, LPCWSTR text, int length, RECT* rect, UINT format)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc)
        return 0;
    if (!rect || (!text && length != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string content = textOf(text, length);
    const auto& resolved = win32::ResolveFont(dc->state.font);
    const LONG height = resolved.ascent + resolved.descent;
    // A metafile device records the text, rectangle and format, a painter device draws at once
    // with the current state, and a screen device draws nothing, so it serves for measuring only.
    switch (dc->kind) {
    case DeviceContext::Kind::Metafile: win32::Record(dc, win32::DrawTextRecord { content, *rect, format }); break;
    case DeviceContext::Kind::Painter: win32::PaintText(*dc->painter, dc->state, content, *rect, format); break;
    case DeviceContext::Kind::Screen: break;
    }
    return height;
}
