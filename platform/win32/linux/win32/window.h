#pragma once
// Window calls.
//  [X] SetForegroundWindow: raises and activates a top-level window.
//  [X] GetActiveWindow: the application's active top-level window, or none.
//  [X] MessageBoxW: modal, owned by the given window; MB_OK, with or without the stop icon
//      (MB_ICONSTOP); returns IDOK. Any other type is refused with ERROR_NOT_SUPPORTED.
//  [ ] Other buttons and icons, EnableWindow, everything else of the window manager's calls.

#include "win32/types.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONSTOP = 0x10;

inline constexpr int IDOK = 1;

BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
