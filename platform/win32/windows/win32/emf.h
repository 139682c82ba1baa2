#pragma once
// Enhanced metafiles as the framework holds them: a closed recording shared by reference,
// deleted with its last reference.

#include "win32/gdi.h"

#include <memory>
#include <string>
#include <type_traits>

namespace win32 {

using EnhMetafileRecording = std::shared_ptr<std::remove_pointer_t<HENHMETAFILE>>;

EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile);

// n reference-device pixels in 0.01 mm and back, through the device's size in pixels and
// millimetres, to the nearest integer with halves away from zero.
LONG PixelsToHimetric(LONG pixels, LONG devicePixels, LONG deviceMillimetres);
LONG HimetricToPixels(LONG himetric, LONG devicePixels, LONG deviceMillimetres);

// The text a recording draws (its text-out records), its pieces in the order drawn, one blank
// between them; empty for none.
std::u16string EnhMetafileText(HENHMETAFILE metafile);

}
