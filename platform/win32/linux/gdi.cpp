#include "win32/emf.h"
#include "win32/error.h"
#include "win32/gdi.h"
#include "win32/qt.h"
#include "win32/testing.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

struct GdiObject {
    enum class Kind { Font, Brush, Pen };
    Kind kind;
    LOGFONTW font {};
    LOGBRUSH brush {};
    LOGPEN pen {};
    bool stock { false };
};

struct DeviceState {
    LOGFONTW font {};
    LOGBRUSH brush {};
    LOGPEN pen {};
    HGDIOBJ selectedFont { nullptr };
    HGDIOBJ selectedBrush { nullptr };
    HGDIOBJ selectedPen { nullptr };
    COLORREF textColor { RGB(0, 0, 0) };
    COLORREF bkColor { RGB(255, 255, 255) };
    int bkMode { OPAQUE };
};

struct DeviceContext {
    enum class Kind { Screen, Metafile, Painter };
    Kind kind;
    DeviceState state;
    win32::ScreenMetrics reference;
    std::unique_ptr<EnhMetafile> recording;
    QPainter* painter { nullptr };
};

namespace {

// The handles the layer gave out and that are still alive; a handle not in here is refused.
std::unordered_set<const GdiObject*> liveObjects;
std::unordered_set<const DeviceContext*> liveDevices;
std::unordered_set<const EnhMetafile*> liveMetafiles;

std::optional<win32::ScreenMetrics> screenOverride;
bool refuseMetafileDevices = false;
std::optional<TEXTMETRICW> metricsOverride;

GdiObject makeStockFont()
{
    GdiObject object { GdiObject::Kind::Font };
    object.stock = true;
    object.font.lfHeight = -12;
    object.font.lfWeight = FW_NORMAL;
    object.font.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view face = u"MS Shell Dlg";
    std::copy(face.begin(), face.end(), object.font.lfFaceName);
    return object;
}

GdiObject makeStockBrush(UINT style, COLORREF color)
{
    GdiObject object { GdiObject::Kind::Brush };
    object.stock = true;
    object.brush = { style, color, 0 };
    return object;
}

GdiObject makeStockPen()
{
    GdiObject object { GdiObject::Kind::Pen };
    object.stock = true;
    object.pen = { PS_SOLID, { 1, 0 }, RGB(0, 0, 0) };
    return object;
}

// What a new device context has selected: the system's GUI font, a white brush, a black pen.
GdiObject stockFont = makeStockFont();
GdiObject stockWhiteBrush = makeStockBrush(BS_SOLID, RGB(255, 255, 255));
GdiObject stockBlackPen = makeStockPen();

bool isStockObject(HGDIOBJ handle) { return handle == &stockFont || handle == &stockWhiteBrush || handle == &stockBlackPen; }

DeviceState defaultState()
{
    DeviceState state;
    state.selectedFont = &stockFont;
    state.font = stockFont.font;
    state.selectedBrush = &stockWhiteBrush;
    state.brush = stockWhiteBrush.brush;
    state.selectedPen = &stockBlackPen;
    state.pen = stockBlackPen.pen;
    return state;
}

// NOTE: a stale handle points at freed memory, so it is only compared, never read.
GdiObject* validObject(HGDIOBJ handle)
{
    if (handle && (liveObjects.contains(handle) || isStockObject(handle)))
        return handle;
    return nullptr;
}

DeviceContext* validDevice(HDC dc)
{
    if (dc && liveDevices.contains(dc))
        return dc;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

HGDIOBJ newObject(GdiObject object)
{
    auto* created = new GdiObject(object);
    liveObjects.insert(created);
    return created;
}

HDC newDevice(DeviceContext::Kind kind, const win32::ScreenMetrics& reference)
{
    auto* dc = new DeviceContext { kind, defaultState(), reference, nullptr, nullptr };
    liveDevices.insert(dc);
    return dc;
}

void record(DeviceContext* dc, win32::MetafileRecord entry)
{
    if (dc->kind == DeviceContext::Kind::Metafile)
        dc->recording->records.push_back(std::move(entry));
}

std::u16string textOf(LPCWSTR text, int length)
{
    if (!text)
        return {};
    if (length < 0)
        return std::u16string(text);
    return std::u16string(text, std::size_t(length));
}

LONG textWidth(const win32::ResolvedFont& resolved, const std::u16string& text)
{
    const QFontMetricsF metrics(resolved.font);
    const QString qtext = QString::fromUtf16(text.data(), qsizetype(text.size()));
    return LONG(std::lround(metrics.horizontalAdvance(qtext) * resolved.horizontalScale));
}

void paintText(QPainter& painter, const DeviceState& state, const std::u16string& text, const RECT& rect,
    UINT format)
{
    const auto& resolved = win32::ResolveFont(state.font);
    const LONG width = textWidth(resolved, text);
    const LONG height = resolved.ascent + resolved.descent;
    LONG x = rect.left;
    if (format & DT_CENTER)
        x = rect.left + (rect.right - rect.left - width) / 2;
    else if (format & DT_RIGHT)
        x = rect.right - width;
    LONG y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect.top + (rect.bottom - rect.top - height) / 2;
        else if (format & DT_BOTTOM)
            y = rect.bottom - height;
    }

    painter.save();
    if (!(format & DT_NOCLIP))
        painter.setClipRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
            Qt::IntersectClip);
    if (state.bkMode == OPAQUE)
        painter.fillRect(QRect(x, y, width, height), win32::ToQColor(state.bkColor));
    painter.setFont(resolved.font);
    painter.setPen(win32::ToQColor(state.textColor));
    painter.translate(x, y + resolved.ascent);
    painter.scale(resolved.horizontalScale, 1.0);
    painter.drawText(QPointF(0, 0), QString::fromUtf16(text.data(), qsizetype(text.size())));
    painter.restore();
}

void apply(DeviceState& state, const win32::MetafileRecord& entry, QPainter& painter)
{
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, win32::SelectFontRecord>)
                state.font = r.font;
            else if constexpr (std::is_same_v<R, win32::SelectBrushRecord>)
                state.brush = r.brush;
            else if constexpr (std::is_same_v<R, win32::SelectPenRecord>)
                state.pen = r.pen;
            else if constexpr (std::is_same_v<R, win32::SetTextColorRecord>)
                state.textColor = r.color;
            else if constexpr (std::is_same_v<R, win32::SetBkColorRecord>)
                state.bkColor = r.color;
            else if constexpr (std::is_same_v<R, win32::SetBkModeRecord>)
                state.bkMode = r.mode;
            else if constexpr (std::is_same_v<R, win32::DrawTextRecord>)
                paintText(painter, state, r.text, r.rect, r.format);
        },
        entry);
}

QString fontconfigFamily(const QString& family, bool japanese)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    if (japanese) {
        FcLangSet* languages = FcLangSetCreate();
        FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddLangSet(pattern, FC_LANG, languages);
        FcLangSetDestroy(languages);
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString resolved = family;
    FcChar8* matched = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
        resolved = QString::fromUtf8(reinterpret_cast<const char*>(matched));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return resolved;
}

std::map<std::pair<std::u16string, BYTE>, QString> faceCache;
std::unordered_map<std::string, win32::ResolvedFont> fontCache;

}

namespace win32 {

QString ResolveFaceName(std::u16string_view faceName, BYTE charSet)
{
    const auto key = std::make_pair(std::u16string(faceName), charSet);
    if (auto found = faceCache.find(key); found != faceCache.end())
        return found->second;

    struct Substitute {
        std::u16string_view classic;
        const char* here;
    };
    // The faces the classic system's forms name, and what stands for them here. An empty
    // entry is the system's default sans face.
    static constexpr Substitute substitutes[] = {
        { u"ＭＳ Ｐゴシック", "IPAPGothic" },
        { u"ＭＳ ゴシック", "IPAGothic" },
        { u"ＭＳ Ｐ明朝", "IPAPMincho" },
        { u"ＭＳ 明朝", "IPAMincho" },
        { u"MS Shell Dlg 2", "" },
        { u"MS Shell Dlg", "" },
        { u"MS Sans Serif", "" },
        { u"Tahoma", "" },
    };
    QString family = QString::fromUtf16(faceName.data(), qsizetype(faceName.size()));
    for (const auto& substitute : substitutes) {
        if (substitute.classic == faceName) {
            family = QString::fromUtf8(substitute.here);
            break;
        }
    }
    if (family.isEmpty())
        family = QStringLiteral("sans-serif");
    const QString resolved = fontconfigFamily(family, charSet == SHIFTJIS_CHARSET);
    faceCache.emplace(key, resolved);
    return resolved;
}

const ResolvedFont& ResolveFont(const LOGFONTW& font)
{
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    if (auto found = fontCache.find(key); found != fontCache.end())
        return found->second;

    std::u16string_view face(font.lfFaceName, std::char_traits<char16_t>::length(font.lfFaceName));
    if (face.size() > LF_FACESIZE)
        face = face.substr(0, LF_FACESIZE);
    QFont qfont(ResolveFaceName(face, font.lfCharSet));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setStyleStrategy(QFont::PreferOutline);
    qfont.setWeight(font.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    qfont.setItalic(font.lfItalic != 0);
    qfont.setUnderline(font.lfUnderline != 0);
    qfont.setStrikeOut(font.lfStrikeOut != 0);
    // The character (em) height; a record without one gets the system's 12 pixels.
    int pixels = 12;
    if (font.lfHeight < 0)
        pixels = font.lfHeight == std::numeric_limits<LONG>::min() ? std::numeric_limits<int>::max() : -font.lfHeight;
    qfont.setPixelSize(std::clamp(pixels, 1, 4096));

    ResolvedFont resolved;
    resolved.font = qfont;
    const QFontMetrics metrics(qfont);
    resolved.ascent = metrics.ascent();
    resolved.descent = metrics.descent();
    resolved.averageCharWidth = metrics.averageCharWidth();
    if (font.lfWidth != 0) {
        const double natural = QFontMetricsF(qfont).averageCharWidth();
        if (natural > 0)
            resolved.horizontalScale = std::abs(double(font.lfWidth)) / natural;
        resolved.averageCharWidth = std::abs(font.lfWidth);
    }
    return fontCache.emplace(std::move(key), resolved).first->second;
}

ScreenMetrics ReferenceScreen()
{
    if (screenOverride)
        return *screenOverride;
    ScreenMetrics metrics { { 1024, 768 }, { 271, 203 }, 96 };
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return metrics;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return metrics;
    metrics.pixels = { LONG(screen->size().width()), LONG(screen->size().height()) };
    metrics.logicalDpi = int(std::lround(screen->logicalDotsPerInch()));
    const QSizeF physical = screen->physicalSize();
    if (physical.width() >= 1 && physical.height() >= 1) {
        metrics.millimetres = { LONG(std::lround(physical.width())), LONG(std::lround(physical.height())) };
    } else {
        metrics.millimetres = { LONG(std::lround(metrics.pixels.cx * 25.4 / 96)),
            LONG(std::lround(metrics.pixels.cy * 25.4 / 96)) };
    }
    return metrics;
}

QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF FromQColor(const QColor& color) { return RGB(BYTE(color.red()), BYTE(color.green()), BYTE(color.blue())); }

HDC CreatePainterDC(QPainter* painter)
{
    HDC dc = newDevice(DeviceContext::Kind::Painter, ReferenceScreen());
    dc->painter = painter;
    return dc;
}

EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile)
{
    return EnhMetafileRecording(metafile, [](const EnhMetafile* m) { DeleteEnhMetaFile(m); });
}

std::u16string EnhMetafileText(HENHMETAFILE metafile)
{
    std::u16string text;
    if (!metafile)
        return text;
    for (const MetafileRecord& record : metafile->records) {
        const auto* drawn = std::get_if<DrawTextRecord>(&record);
        if (!drawn || drawn->text.empty())
            continue;
        if (!text.empty())
            text += u' ';
        text += drawn->text;
    }
    return text;
}

LONG PixelsToHimetric(LONG pixels, LONG devicePixels, LONG deviceMillimetres)
{
    return MulDiv(pixels, deviceMillimetres * 100, devicePixels);
}

LONG HimetricToPixels(LONG himetric, LONG devicePixels, LONG deviceMillimetres)
{
    return MulDiv(himetric, devicePixels, deviceMillimetres * 100);
}

namespace testing {

void SetReferenceScreen(std::optional<ScreenMetrics> screen) { screenOverride = screen; }
void SetRefuseMetafileDevices(bool refuse) { refuseMetafileDevices = refuse; }
void SetTextMetrics(std::optional<TEXTMETRICW> metrics) { metricsOverride = metrics; }
long LiveGdiObjects() { return long(liveObjects.size()); }
long LiveDeviceContexts() { return long(liveDevices.size()); }
long LiveEnhMetafiles() { return long(liveMetafiles.size()); }

}

}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const unsigned long long magnitude = product < 0 ? 0ULL - static_cast<unsigned long long>(product)
                                                     : static_cast<unsigned long long>(product);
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
    GdiObject object { GdiObject::Kind::Font };
    object.font = *font;
    object.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return newObject(object);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObject object { GdiObject::Kind::Brush };
    object.brush = *brush;
    return newObject(object);
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    GdiObject object { GdiObject::Kind::Pen };
    object.pen = *pen;
    return newObject(object);
}

int GetObjectW(HGDIOBJ handle, int size, void* buffer)
{
    const GdiObject* object = validObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const void* source = nullptr;
    int full = 0;
    switch (object->kind) {
    case GdiObject::Kind::Font: source = &object->font; full = int(sizeof(LOGFONTW)); break;
    case GdiObject::Kind::Brush: source = &object->brush; full = int(sizeof(LOGBRUSH)); break;
    case GdiObject::Kind::Pen: source = &object->pen; full = int(sizeof(LOGPEN)); break;
    }
    if (!buffer)
        return full;
    if (size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int copied = std::min(size, full);
    std::memcpy(buffer, source, std::size_t(copied));
    return copied;
}

BOOL DeleteObject(HGDIOBJ handle)
{
    GdiObject* object = validObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock)
        return TRUE;
    liveObjects.erase(object);
    delete object;
    return TRUE;
}

HDC GetDC(HWND) { return newDevice(DeviceContext::Kind::Screen, win32::ReferenceScreen()); }

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc); }

BOOL DeleteDC(HDC handle)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc)
        return FALSE;
    liveDevices.erase(dc);
    delete dc;
    return TRUE;
}

int GetDeviceCaps(HDC handle, int index)
{
    const DeviceContext* dc = validDevice(handle);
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
    DeviceContext* dc = validDevice(handle);
    const GdiObject* object = validObject(objectHandle);
    if (!dc || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto& state = dc->state;
    HGDIOBJ previous = nullptr;
    switch (object->kind) {
    case GdiObject::Kind::Font:
        previous = state.selectedFont;
        state.selectedFont = objectHandle;
        state.font = object->font;
        record(dc, win32::SelectFontRecord { object->font });
        break;
    case GdiObject::Kind::Brush:
        previous = state.selectedBrush;
        state.selectedBrush = objectHandle;
        state.brush = object->brush;
        record(dc, win32::SelectBrushRecord { object->brush });
        break;
    case GdiObject::Kind::Pen:
        previous = state.selectedPen;
        state.selectedPen = objectHandle;
        state.pen = object->pen;
        record(dc, win32::SelectPenRecord { object->pen });
        break;
    }
    return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF color)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->state.textColor;
    dc->state.textColor = color;
    record(dc, win32::SetTextColorRecord { color });
    return previous;
}

COLORREF SetBkColor(HDC handle, COLORREF color)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->state.bkColor;
    dc->state.bkColor = color;
    record(dc, win32::SetBkColorRecord { color });
    return previous;
}

int SetBkMode(HDC handle, int mode)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc)
        return 0;
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int previous = dc->state.bkMode;
    dc->state.bkMode = mode;
    record(dc, win32::SetBkModeRecord { mode });
    return previous;
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics)
{
    const DeviceContext* dc = validDevice(handle);
    if (!dc)
        return FALSE;
    if (!metrics) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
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
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - resolved.font.pixelSize());
    tm.tmAveCharWidth = resolved.averageCharWidth;
    tm.tmMaxCharWidth = LONG(std::lround(qmetrics.maxWidth() * resolved.horizontalScale));
    tm.tmWeight = font.lfWeight ? font.lfWeight : FW_NORMAL;
    tm.tmDigitizedAspectX = dc->reference.logicalDpi;
    tm.tmDigitizedAspectY = dc->reference.logicalDpi;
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
    const DeviceContext* dc = validDevice(handle);
    if (!dc)
        return FALSE;
    if (!size || length < 0 || (!text && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto& resolved = win32::ResolveFont(dc->state.font);
    size->cx = textWidth(resolved, textOf(text, length));
    size->cy = resolved.ascent + resolved.descent;
    return TRUE;
}

int DrawTextW(HDC handle, LPCWSTR text, int length, RECT* rect, UINT format)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc)
        return 0;
    if (!rect || (!text && length != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string content = textOf(text, length);
    const auto& resolved = win32::ResolveFont(dc->state.font);
    const LONG height = resolved.ascent + resolved.descent;
    switch (dc->kind) {
    case DeviceContext::Kind::Metafile: record(dc, win32::DrawTextRecord { content, *rect, format }); break;
    case DeviceContext::Kind::Painter: paintText(*dc->painter, dc->state, content, *rect, format); break;
    case DeviceContext::Kind::Screen: break;
    }
    return height;
}

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR)
{
    if (refuseMetafileDevices) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (fileName) {
        // Recordings live in memory only.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    win32::ScreenMetrics metrics = win32::ReferenceScreen();
    if (reference) {
        const DeviceContext* referenceDc = validDevice(reference);
        if (!referenceDc)
            return nullptr;
        metrics = referenceDc->reference;
    }
    if (metrics.pixels.cx <= 0 || metrics.pixels.cy <= 0 || metrics.millimetres.cx <= 0
        || metrics.millimetres.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = newDevice(DeviceContext::Kind::Metafile, metrics);
    dc->recording = std::make_unique<EnhMetafile>();
    auto& header = dc->recording->header;
    header.szlDevice = metrics.pixels;
    header.szlMillimeters = metrics.millimetres;
    header.rclFrame = frame ? *frame : RECT { 0, 0, metrics.millimetres.cx * 100, metrics.millimetres.cy * 100 };
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC handle)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc || dc->kind != DeviceContext::Kind::Metafile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    EnhMetafile* metafile = dc->recording.release();
    metafile->header.nRecords = DWORD(metafile->records.size());
    liveMetafiles.insert(metafile);
    DeleteDC(dc);
    return metafile;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile)
{
    if (!metafile || !liveMetafiles.contains(metafile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    liveMetafiles.erase(metafile);
    delete metafile;
    return TRUE;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header)
{
    if (!metafile || !liveMetafiles.contains(metafile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!header)
        return sizeof(ENHMETAHEADER);
    if (size < sizeof(ENHMETAHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *header = metafile->header;
    return sizeof(ENHMETAHEADER);
}

BOOL PlayEnhMetaFile(HDC handle, HENHMETAFILE metafile, const RECT* rect)
{
    DeviceContext* dc = validDevice(handle);
    if (!dc)
        return FALSE;
    if (!metafile || !liveMetafiles.contains(metafile) || !rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (dc->kind != DeviceContext::Kind::Painter) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const auto& header = metafile->header;
    const double pixelsPerHimetricX = double(header.szlDevice.cx) / (header.szlMillimeters.cx * 100.0);
    const double pixelsPerHimetricY = double(header.szlDevice.cy) / (header.szlMillimeters.cy * 100.0);
    const double frameLeft = header.rclFrame.left * pixelsPerHimetricX;
    const double frameTop = header.rclFrame.top * pixelsPerHimetricY;
    const double frameWidth = (header.rclFrame.right - header.rclFrame.left) * pixelsPerHimetricX;
    const double frameHeight = (header.rclFrame.bottom - header.rclFrame.top) * pixelsPerHimetricY;
    if (frameWidth <= 0 || frameHeight <= 0)
        return TRUE;

    QPainter& painter = *dc->painter;
    painter.save();
    painter.translate(rect->left, rect->top);
    painter.scale((rect->right - rect->left) / frameWidth, (rect->bottom - rect->top) / frameHeight);
    painter.translate(-frameLeft, -frameTop);
    DeviceState state = defaultState();
    for (const auto& entry : metafile->records)
        apply(state, entry, painter);
    painter.restore();
    return TRUE;
}
