/*
 * Takes a show-window number from the environment once: the variable is removed even when its
 * value is refused.
 */
#include "win32/startup.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace win32 {

std::optional<WORD> TakeStartupShowWindow()
{
    const char* value = std::getenv(StartupShowWindowVariable);
    if (!value)
        return std::nullopt;
    unsigned number = 0;
    const char* end = value + std::strlen(value);
    auto [parsed, error] = std::from_chars(value, end, number);
    // The whole text must be a number up to 65535: "5x" and "70000" give nothing.
    const bool valid = error == std::errc() && parsed == end && number <= 0xFFFF;
    // Only after parsing, since value points into the environment.
    unsetenv(StartupShowWindowVariable);
    if (!valid)
        return std::nullopt;
    return WORD(number);
}

}
