#pragma once
// The ANSI code page: the code set of the user's locale (LC_CTYPE), the plain C/POSIX
// locale counting as UTF-8; conversions through iconv.
//  [X] WideCharToMultiByte / MultiByteToWideChar for CP_ACP and CP_UTF8, flags 0: a
//      character the code page lacks becomes its best fit, else the default character '?'.
//  [X] Convenience forms on strings, and an exactness check for text that must survive
//      the code page unchanged.
//  [ ] Other code pages by number; conversion flags.

#include "win32/types.h"

#include <optional>
#include <string>
#include <string_view>

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// As the classic calls: a length of -1 means up to and including the terminator; a capacity
// of 0 asks for the size needed. Return the number of units written (or needed), 0 on failure
// with the last error set.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, char* bytes,
    int byteCapacity, const char* defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int byteLength, LPWSTR wide,
    int wideCapacity);

namespace win32 {

// The iconv name of the ANSI code page, e.g. "UTF-8", "EUC-JP"; a SHIFT_JIS locale gives
// "CP932", which keeps "\" and "~" as ASCII.
std::string AnsiCodeSet();

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

// True when every character converts to the ANSI code page and back unchanged.
bool FitsAnsiExactly(std::u16string_view text);

// The same conversions for a code set named as iconv names it; none when iconv does not know
// it. Bytes that do not decode become U+FFFD, one per byte.
std::optional<std::string> ToCodeSet(std::u16string_view text, const std::string& codeSet, char defaultChar = '?',
    bool* usedDefaultChar = nullptr);
std::optional<std::u16string> FromCodeSet(std::string_view bytes, const std::string& codeSet);
bool FitsCodeSetExactly(std::u16string_view text, const std::string& codeSet);

}
