#pragma once
// Window calls: the system's own (SetForegroundWindow, MessageBoxW, EnableWindow).
#include "win32/api.h"
