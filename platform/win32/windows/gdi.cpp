#include "win32/emf.h"

#include <cstdint>

namespace win32 {

EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile)
{
    return EnhMetafileRecording(metafile, [](HENHMETAFILE m) { DeleteEnhMetaFile(m); });
}

namespace {

LONG scaleRounded(LONG value, LONG numerator, LONG denominator)
{
    if (denominator == 0)
        return 0;
    const std::int64_t product = std::int64_t(value) * numerator;
    const std::int64_t half = (denominator < 0 ? -std::int64_t(denominator) : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (product < 0 ? -product : product) + half;
    const std::int64_t quotient = magnitude / (denominator < 0 ? -std::int64_t(denominator) : denominator);
    return LONG(negative ? -quotient : quotient);
}

}

LONG PixelsToHimetric(LONG pixels, LONG devicePixels, LONG deviceMillimetres)
{
    return scaleRounded(pixels, deviceMillimetres * 100, devicePixels);
}

LONG HimetricToPixels(LONG himetric, LONG devicePixels, LONG deviceMillimetres)
{
    return scaleRounded(himetric, devicePixels, deviceMillimetres * 100);
}

}
