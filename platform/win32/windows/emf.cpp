#include "win32/emf.h"

#include <cstring>

namespace win32 {

EnhMetafileRecording AdoptEnhMetafile(HENHMETAFILE metafile)
{
    return EnhMetafileRecording(metafile, [](HENHMETAFILE m) { DeleteEnhMetaFile(m); });
}

// Adds the text of each text-out record to the string that data points to.
static int CALLBACK collectText(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data)
{
    if (record->iType != EMR_EXTTEXTOUTW)
        return 1;
    const auto* drawn = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
    const DWORD length = drawn->emrtext.nChars;
    const DWORD offset = drawn->emrtext.offString;
    // A record that claims more than it holds is read no further than its own end.
    if (length == 0 || offset > record->nSize || length > (record->nSize - offset) / sizeof(char16_t))
        return 1;
    auto& text = *reinterpret_cast<std::u16string*>(data);
    if (!text.empty())
        text += u' ';
    const auto* characters = reinterpret_cast<const BYTE*>(record) + offset;
    for (DWORD i = 0; i < length; ++i) {
        char16_t unit;
        std::memcpy(&unit, characters + i * sizeof unit, sizeof unit);
        text += unit;
    }
    return 1;
}

std::u16string EnhMetafileText(HENHMETAFILE metafile)
{
    std::u16string text;
    if (metafile)
        EnumEnhMetaFile(nullptr, metafile, collectText, &text, nullptr);
    return text;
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
