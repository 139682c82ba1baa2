#include "win32/emf.h"

namespace win32 {

EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile)
{
    return EnhMetafileRecording(metafile, [](HENHMETAFILE m) { DeleteEnhMetaFile(m); });
}

// The system's MulDiv rounds to the nearest integer, halves away from zero.
LONG PixelsToHimetric(LONG pixels, LONG devicePixels, LONG deviceMillimetres)
{
    return MulDiv(pixels, deviceMillimetres * 100, devicePixels);
}

LONG HimetricToPixels(LONG himetric, LONG devicePixels, LONG deviceMillimetres)
{
    return MulDiv(himetric, devicePixels, deviceMillimetres * 100);
}

}
