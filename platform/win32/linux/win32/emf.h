#pragma once
// The layer's enhanced metafile: a header and a list of drawing records, immutable once
// closed. Tests and the picture classes read it through these types.
//  [X] Records of the selected font (its whole LOGFONTW), the text and background colours,
//      the background mode, and text drawn with its rectangle and format.
//  [X] A closed recording shared by reference, deleted with its last reference.
//  [X] Pixels of the reference device in 0.01 mm and back.
//  [X] The text a recording draws, as one string.
//  [ ] Recording into a file, shapes, bitmaps, anything the programs do not draw.

#include "win32/gdi.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace win32 {

struct SelectFontRecord {
    LOGFONTW font;
};
struct SetTextColorRecord {
    COLORREF color;
};
struct SetBkColorRecord {
    COLORREF color;
};
struct SetBkModeRecord {
    int mode;
};
struct DrawTextRecord {
    std::u16string text;
    RECT rect;
    UINT format;
};

using MetafileRecord
    = std::variant<SelectFontRecord, SetTextColorRecord, SetBkColorRecord, SetBkModeRecord, DrawTextRecord>;

}

struct EnhMetafile {
    ENHMETAHEADER header;
    std::vector<win32::MetafileRecord> records;
};

namespace win32 {

using EnhMetafileRecording = std::shared_ptr<const EnhMetafile>;

// Takes ownership of a closed recording: the last reference deletes it.
EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile);

// n reference-device pixels in 0.01 mm and back, through the device's size in pixels and
// millimetres, to the nearest integer with halves away from zero.
LONG PixelsToHimetric(LONG pixels, LONG devicePixels, LONG deviceMillimetres);
LONG HimetricToPixels(LONG himetric, LONG devicePixels, LONG deviceMillimetres);

// The text a recording draws, its pieces in the order drawn, one blank between them; empty
// for none.
std::u16string EnhMetafileText(HENHMETAFILE metafile);

}
