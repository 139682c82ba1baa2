/*
 * Asks for the start-up record and passes on its show state only when the flag marks it as set.
 */
#include "win32/startup.h"

namespace win32 {

std::optional<WORD> TakeStartupShowWindow()
{
    STARTUPINFOW startupInfo {};
    startupInfo.cb = sizeof startupInfo;
    GetStartupInfoW(&startupInfo);
    if ((startupInfo.dwFlags & STARTF_USESHOWWINDOW) == 0)
        return std::nullopt;
    return startupInfo.wShowWindow;
}

}
