#pragma once
// The ANSI code page: the code set of the user's locale (LC_CTYPE), the plain C/POSIX
// locale counting as UTF-8; conversions through iconv.
//  [X] ToAnsi / FromAnsi on strings: a character the code page lacks becomes its best fit,
//      else the default character '?'; bytes that do not decode become U+FFFD.
//  [X] An exactness check for text that must survive the code page unchanged.
//  [X] ToUtf8 / FromUtf8, for text at the edges (utf8.cpp, through Qt).
//  [ ] WideCharToMultiByte and MultiByteToWideChar themselves, code pages by number,
//      conversion flags.

#include "win32/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// The iconv name of the ANSI code page, e.g. "UTF-8", "EUC-JP"; a SHIFT_JIS locale gives
// "CP932", which keeps "\" and "~" as ASCII.
std::string AnsiCodeSet();

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

// UTF-8; what does not convert becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);

// True when every character converts to the ANSI code page and back unchanged.
bool FitsAnsiExactly(std::u16string_view text);

// The same conversions for a code set named as iconv names it; none when iconv does not know
// it. Bytes that do not decode become U+FFFD, one per byte.
std::optional<std::string> ToCodeSet(std::u16string_view text, const std::string& codeSet);
std::optional<std::u16string> FromCodeSet(std::string_view bytes, const std::string& codeSet);
bool FitsCodeSetExactly(std::u16string_view text, const std::string& codeSet);

}
