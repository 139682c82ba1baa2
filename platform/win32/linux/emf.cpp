/*
 * Records text drawing calls into an in-memory metafile and replays them through a QPainter.
 * CreateEnhMetaFileW makes a recording device, Record appends entries to it, and CloseEnhMetaFile
 * detaches the finished metafile and enters it in the set of live handles. From then on the
 * header, playback and delete calls accept a handle only while it is in that set. Playback starts
 * from the default device state and lets the entries change it in their recorded order.
 */
#include "win32/emf.h"

#include "device_context.h"
#include "win32/error.h"
#include "win32/testing.h"

#include <QPainter>

#include <unordered_set>

namespace {

// Holds closed metafiles that are not yet deleted. Lookups compare addresses only, so a handle can
// be tested without reading what it points to.
std::unordered_set<const EnhMetafile*> liveMetafiles;
bool refuseMetafileDevices = false;

// State entries change only the running state, which later text entries are then painted with, so
// entries must be applied in recorded order. An alternative without a branch here has no effect.
void apply(DeviceState& state, const win32::MetafileRecord& entry, QPainter& painter)
{
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, win32::SelectFontRecord>)
                state.font = r.font;
            else if constexpr (std::is_same_v<R, win32::SetTextColorRecord>)
                state.textColor = r.color;
            else if constexpr (std::is_same_v<R, win32::SetBkColorRecord>)
                state.bkColor = r.color;
            else if constexpr (std::is_same_v<R, win32::SetBkModeRecord>)
                state.bkMode = r.mode;
            else if constexpr (std::is_same_v<R, win32::DrawTextRecord>)
                win32::PaintText(painter, state, r.text, r.rect, r.format);
        },
        entry);
}

}

namespace win32 {

// Callers need not check the device kind first, since screen and painter devices drop the entry.
// dc must not be null.
void Record(DeviceContext* dc, MetafileRecord entry)
{
    if (dc->kind == DeviceContext::Kind::Metafile)
        dc->recording->records.push_back(std::move(entry));
}

EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile)
{
    // Deleting through DeleteEnhMetaFile, not plain delete, also takes the handle out of the live
    // set.
    return EnhMetafileRecording(metafile, [](const EnhMetafile* m) { DeleteEnhMetaFile(m); });
}

// Joins the non-empty texts with single spaces in drawing order: "A", "" and "B" give "A B". A
// null handle gives an empty string.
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

// HIMETRIC units are hundredths of a millimetre, hence the factor 100. On a device of 1920 pixels
// across 508 mm, 96 pixels become 96 * 50800 / 1920 = 2540.
LONG PixelsToHimetric(LONG pixels, LONG devicePixels, LONG deviceMillimetres)
{
    return MulDiv(pixels, deviceMillimetres * 100, devicePixels);
}

LONG HimetricToPixels(LONG himetric, LONG devicePixels, LONG deviceMillimetres)
{
    return MulDiv(himetric, devicePixels, deviceMillimetres * 100);
}

namespace testing {

void SetRefuseMetafileDevices(bool refuse) { refuseMetafileDevices = refuse; }
// A recording still in progress is not counted, because it enters the set only on closing.
long LiveEnhMetafiles() { return long(liveMetafiles.size()); }

}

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
        const DeviceContext* referenceDc = win32::ValidDevice(reference);
        if (!referenceDc)
            return nullptr;
        // The sizes are copied from the reference device, so the recording does not depend on that
        // device afterwards.
        metrics = referenceDc->reference;
    }
    // PlayEnhMetaFile divides by the millimetre sizes, so zero or negative ones must never reach a
    // header.
    if (metrics.pixels.cx <= 0 || metrics.pixels.cy <= 0 || metrics.millimetres.cx <= 0
        || metrics.millimetres.cy <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = win32::NewDevice(DeviceContext::Kind::Metafile, metrics);
    dc->recording = std::make_unique<EnhMetafile>();
    auto& header = dc->recording->header;
    header.szlDevice = metrics.pixels;
    header.szlMillimeters = metrics.millimetres;
    // Without a frame the whole device is taken, in hundredths of a millimetre: a width of 320 mm
    // gives right = 32000.
    header.rclFrame = frame ? *frame : RECT { 0, 0, metrics.millimetres.cx * 100, metrics.millimetres.cy * 100 };
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC handle)
{
    DeviceContext* dc = win32::ValidDevice(handle);
    if (!dc || dc->kind != DeviceContext::Kind::Metafile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Ownership must leave the device before DeleteDC, as its unique_ptr would otherwise still
    // hold the metafile. The caller now has to delete it.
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
    // A null header asks for the size needed, but the handle must be live even then.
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
    DeviceContext* dc = win32::ValidDevice(handle);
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
    // Example: 1000 pixels over 250 mm is 0.04 pixels per unit, so a frame from 1000 to 6000
    // starts at pixel 40 and is 200 wide. Played into a rect 100 wide, the scale is 0.5, and a
    // recorded x of 60 lands 10 to the right of rect->left.
    const auto& header = metafile->header;
    const double pixelsPerHimetricX = double(header.szlDevice.cx) / (header.szlMillimeters.cx * 100.0);
    const double pixelsPerHimetricY = double(header.szlDevice.cy) / (header.szlMillimeters.cy * 100.0);
    const double frameLeft = header.rclFrame.left * pixelsPerHimetricX;
    const double frameTop = header.rclFrame.top * pixelsPerHimetricY;
    const double frameWidth = (header.rclFrame.right - header.rclFrame.left) * pixelsPerHimetricX;
    const double frameHeight = (header.rclFrame.bottom - header.rclFrame.top) * pixelsPerHimetricY;
    // An empty or inverted frame counts as played with nothing drawn, which also keeps the scaling
    // below from dividing by zero.
    if (frameWidth <= 0 || frameHeight <= 0)
        return TRUE;

    QPainter& painter = *dc->painter;
    painter.save();
    // QPainter applies the transformation set last to the coordinates first: the frame's origin
    // moves to zero, then the size is scaled, then the result moves to the target rect.
    painter.translate(rect->left, rect->top);
    painter.scale((rect->right - rect->left) / frameWidth, (rect->bottom - rect->top) / frameHeight);
    painter.translate(-frameLeft, -frameTop);
    DeviceState state = win32::DefaultDeviceState();
    for (const auto& entry : metafile->records)
        apply(state, entry, painter);
    painter.restore();
    return TRUE;
}
