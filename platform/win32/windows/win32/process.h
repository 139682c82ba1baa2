#pragma once
// Processes: the system's own CreateProcessW, WaitForSingleObject, GetExitCodeProcess and
// CloseHandle. A .BAT or .CMD is run by the system's command interpreter.
#include "win32/api.h"

static_assert(sizeof(STARTUPINFOW) == 68, "the 32-bit start-up record");
