#pragma once
// Window calls.
//  [X] SetForegroundWindow: raises and activates a top-level window.
//  [X] MessageBoxW: modal, owned by the given window; MB_OK, MB_OKCANCEL, MB_YESNO and the
//      stop, question, warning and information icons; returns the button's ID.
//  [X] EnableWindow, IsWindowEnabled.
//  [ ] Everything else of the window manager's classic calls.

#include "win32/types.h"

inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONERROR = MB_ICONSTOP;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

BOOL SetForegroundWindow(HWND window);
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
