#pragma once
// Errors: the system's GetLastError and SetLastError, and its message texts.
//  [X] SystemErrorMessage: FormatMessageW's text for a system error code, in the user's
//      language.
//  [ ] Messages of other modules, inserts.

#include "win32/api.h"

#include <string>

namespace win32 {

std::u16string SystemErrorMessage(DWORD code);

}
