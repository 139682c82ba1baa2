/*
 * Reads the executable's path and the current directory into strings cut to their exact length.
 */
#include "win32/filename.h"

namespace win32 {

std::u16string ExecutablePath()
{
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit fills the whole buffer, so a length equal to its size means
        // another try with twice the room: 260 units, then 520.
        if (length < path.size() && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::u16string CurrentDirectory()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return {};
    std::u16string path(size, u'\0');
    const DWORD length = GetCurrentDirectoryW(size, Wide(path.data()));
    if (length == 0 || length >= size)
        return {};
    path.resize(length);
    return path;
}

}
