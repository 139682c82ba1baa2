#pragma once
// File names between the layer's one string type and the bytes POSIX takes.
//  [X] ToFileName / FromFileName: UTF-8; a byte that is not part of valid UTF-8 travels as a
//      lone surrogate U+DC80..U+DCFF (one per byte) and comes back as the same byte, so every
//      name on disk can be named, and each string names exactly one file.
//  [X] ExecutablePath: the running executable's full path, from /proc/self/exe.
//  [X] CurrentDirectory: this process's, in full.
//  [ ] GetModuleFileNameW, modules; short (8.3) names; '\' as a separator.

#include "win32/types.h"

#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// What ends a path's directory part.
inline constexpr char16_t PathDelimiters[] = u"/";

// Empty when the text can name no file: a NUL inside it, a surrogate that is neither paired
// nor one of the byte escapes, or escapes that would read back as a different character.
std::optional<std::string> ToFileName(std::u16string_view name);
std::u16string FromFileName(std::string_view bytes);

// Empty, with the last error set, only when /proc/self/exe cannot be read.
std::u16string ExecutablePath();

// Empty, with the last error set, when it cannot be read (removed, or out of reach).
std::u16string CurrentDirectory();

}
