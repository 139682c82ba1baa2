#pragma once
// The records behind the graphics calls' handles, shared by the files that implement those
// calls (gdi.cpp, font.cpp, emf.cpp); nothing above the layer includes this.

#include "win32/emf.h"
#include "win32/screen.h"

#include <memory>
#include <string>

class QPainter;

struct GdiObject {
    LOGFONTW font {};
    bool stock { false };
};

struct DeviceState {
    LOGFONTW font {};
    HGDIOBJ selectedFont { nullptr };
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

namespace win32 {

// What a new device context has selected: the system's GUI font, black text on white.
DeviceState DefaultDeviceState();
HDC NewDevice(DeviceContext::Kind kind, const ScreenMetrics& reference);
// The device behind a handle the layer gave out and that is still alive; otherwise null,
// with the last error ERROR_INVALID_HANDLE.
DeviceContext* ValidDevice(HDC dc);

// Adds the entry to the recording where the device is a metafile's.
void Record(DeviceContext* dc, MetafileRecord entry);
// Draws one line of text in the state's font and colours, placed in rect as DrawTextW's
// format asks.
void PaintText(QPainter& painter, const DeviceState& state, const std::u16string& text, const RECT& rect,
    UINT format);

}
