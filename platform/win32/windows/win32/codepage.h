#pragma once
// The ANSI code page: the system's (GetACP), through WideCharToMultiByte and
// MultiByteToWideChar.
//  [X] ToAnsi / FromAnsi: the system's standard conversion, flags 0 (best fit, else the
//      code page's default character).
//  [X] FitsAnsiExactly: no character needs a best fit or the default character
//      (WC_NO_BEST_FIT_CHARS and the used-default flag), and the bytes read back the same.
//  [X] ToUtf8 / FromUtf8 through CP_UTF8.
//  [X] AnsiCodeSet: the code page's name, "CP932" and the like.

#include "win32/api.h"

#include <string>
#include <string_view>

namespace win32 {

std::string AnsiCodeSet();

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);

bool FitsAnsiExactly(std::u16string_view text);

// UTF-8, for text at the edges; a unit or byte that does not convert becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view bytes);

}
