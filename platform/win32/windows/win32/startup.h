#pragma once
// The start-up record the starting process gave this one.
//  [X] TakeStartupShowWindow: wShowWindow where STARTF_USESHOWWINDOW is set.
//  [ ] The record's other fields.

#include "win32/api.h"

#include <optional>

namespace win32 {

std::optional<WORD> TakeStartupShowWindow();

}
