#pragma once
// Paths of the running program.
//  [X] ExecutablePath: GetModuleFileNameW of the executable, however long.
//  [X] CurrentDirectory: GetCurrentDirectoryW.
//  [X] PathDelimiters: what ends a path's directory part here.

#include "win32/api.h"

#include <string>

namespace win32 {

inline constexpr char16_t PathDelimiters[] = u"\\:";

// Empty, with the last error set, when the system cannot give it.
std::u16string ExecutablePath();
std::u16string CurrentDirectory();

}
