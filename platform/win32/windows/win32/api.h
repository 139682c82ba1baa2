#pragma once
// The system's own API, as the toolchain's <windows.h> declares it, and the little the
// programs and the framework need beside it.
//  [X] Overloads taking const char16_t* (or char16_t*) for the W calls made with the layer's
//      strings: on this system wchar_t is a UTF-16 unit of the same size.
//  [X] Wide / Utf16: the same buffer seen as wchar_t or char16_t, for calls without an overload.
//  [X] The framework's names that <windows.h> would otherwise turn into their W macros
//      (MessageBox, DeleteFile, ...) stay names.
//  [ ] Anything the programs do not call.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef MessageBox
#undef DeleteFile
#undef GetObject
#undef DrawText
#undef CreateWindow
#undef GetClassName

#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the system's wide characters are UTF-16 units");

namespace win32 {

inline const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const char16_t* Utf16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* Utf16(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

}

inline int DrawTextW(HDC dc, const char16_t* text, int length, RECT* rect, UINT format)
{
    return ::DrawTextW(dc, win32::Wide(text), length, rect, format);
}

inline BOOL GetTextExtentPoint32W(HDC dc, const char16_t* text, int length, SIZE* size)
{
    return ::GetTextExtentPoint32W(dc, win32::Wide(text), length, size);
}

inline BOOL DeleteFileW(const char16_t* fileName) { return ::DeleteFileW(win32::Wide(fileName)); }

inline DWORD GetFileAttributesW(const char16_t* fileName) { return ::GetFileAttributesW(win32::Wide(fileName)); }

inline BOOL RemoveDirectoryW(const char16_t* pathName) { return ::RemoveDirectoryW(win32::Wide(pathName)); }

inline int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type)
{
    return ::MessageBoxW(owner, win32::Wide(text), win32::Wide(caption), type);
}

inline BOOL CreateProcessW(const char16_t* applicationName, char16_t* commandLine,
    SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles,
    DWORD creationFlags, void* environment, const char16_t* currentDirectory, STARTUPINFOW* startupInfo,
    PROCESS_INFORMATION* processInformation)
{
    return ::CreateProcessW(win32::Wide(applicationName), win32::Wide(commandLine), processAttributes,
        threadAttributes, inheritHandles, creationFlags, environment, win32::Wide(currentDirectory), startupInfo,
        processInformation);
}

inline DWORD GetModuleFileNameW(HMODULE module, char16_t* buffer, DWORD size)
{
    return ::GetModuleFileNameW(module, win32::Wide(buffer), size);
}
