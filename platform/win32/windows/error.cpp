/*
 * Copies the system's message for an error code out of a buffer that the system allocates, hence
 * LocalFree; a failed lookup gives an empty string.
 */
#include "win32/error.h"

namespace win32 {

std::u16string SystemErrorMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0 || !buffer)
        return {};
    std::u16string message(Utf16(buffer), length);
    LocalFree(buffer);
    return message;
}

}
