/*
 * Converts text between UTF-16 and a byte code page with the system's two conversion calls. The
 * four public conversions differ only in direction and in the code page they pass to a shared pair
 * of helpers, which call the system twice, first to measure and then to fill. The exactness test
 * makes its own calls because it needs stricter flags, then decodes the bytes again to compare the
 * round trip.
 */
#include "win32/codepage.h"

#include <string>

namespace win32 {

std::string AnsiCodeSet() { return "CP" + std::to_string(GetACP()); }

namespace {

std::string toCodePage(UINT codePage, std::u16string_view text)
{
    // The system call rejects a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // With an explicit length no terminator is counted or written, and a NUL inside the text is
    // converted like any other unit.
    const int length = WideCharToMultiByte(codePage, 0, Wide(text.data()), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(length), '\0');
    WideCharToMultiByte(codePage, 0, Wide(text.data()), int(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::u16string fromCodePage(UINT codePage, std::string_view bytes)
{
    if (bytes.empty())
        return {};
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string text(std::size_t(length), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), Wide(text.data()), length);
    return text;
}

}

std::string ToAnsi(std::u16string_view text) { return toCodePage(CP_ACP, text); }

std::u16string FromAnsi(std::string_view bytes) { return fromCodePage(CP_ACP, bytes); }

std::string ToUtf8(std::u16string_view text) { return toCodePage(CP_UTF8, text); }

std::u16string FromUtf8(std::string_view bytes) { return fromCodePage(CP_UTF8, bytes); }

bool FitsAnsiExactly(std::u16string_view text)
{
    if (text.empty())
        return true;
    const UINT codePage = GetACP();
    // UTF-8 takes every character; the system refuses the used-default flag for it, and a
    // lone surrogate is what it cannot carry.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultFlag = utf8 ? nullptr : &usedDefault;
    const int length = WideCharToMultiByte(codePage, flags, Wide(text.data()), int(text.size()), nullptr, 0, nullptr,
        usedDefaultFlag);
    // Under UTF-8 a length of 0 is how a lone surrogate shows up, since WC_ERR_INVALID_CHARS makes
    // the call fail.
    if (length == 0 || usedDefault)
        return false;
    std::string bytes(std::size_t(length), '\0');
    WideCharToMultiByte(codePage, flags, Wide(text.data()), int(text.size()), bytes.data(), length, nullptr,
        usedDefaultFlag);
    // Decoding again catches a character that converted without the default character but reads
    // back as a different one.
    return !usedDefault && FromAnsi(bytes) == text;
}

}
