#pragma once
// Programs a script names: found the classic way, started with the inherited environment and
// waited for, whatever kind of program they are.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

// The error level of a name that names no program, and its message on the console.
inline constexpr int NotRecognizedErrorLevel = 9009;
std::u16string NotRecognizedMessage(std::u16string_view name);

// A name with "/" is a path as it is; any other name is looked for in the current directory,
// then in each PATH entry, under exactly that name. In each place a name ending in ".exe"
// (any case) that is not there falls back to the name without it, since programs here carry
// no extension. Only an executable regular file counts. The current directory counts only
// where no other user can change it (win32/trust.h); a program passed over there is named in
// passedOver, with the reason, as a line for the console.
std::optional<std::string> FindProgram(std::u16string_view name, std::u16string* passedOver = nullptr);

// Starts the program with arguments[0] as its name and waits for it to end. The result is its
// exit code, 128 + the signal number when a signal ended it (1 should the wait itself fail),
// or none when it did not start.
// Where outFd or errorFd is set, the program's standard output or error writes to it.
std::optional<int> RunProgram(const std::string& path, const std::vector<std::u16string>& arguments,
    int outFd = -1, int errorFd = -1);

}
