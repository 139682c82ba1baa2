#pragma once
// The classic calls' basic types and records, as this layer offers them.
//  [X] Integer types: BYTE, WORD, DWORD, UINT, LONG, BOOL, COLORREF.
//  [X] Strings: WCHAR is a UTF-16 code unit; std::u16string is the one string type.
//  [X] Records: RECT, SIZE, POINT; LOGFONTW (92 bytes) and TEXTMETRICW in gdi.h.
//  [X] Opaque handles: HANDLE, HWND, HDC, HGDIOBJ, HFONT, HENHMETAFILE.
//  [ ] Anything the programs do not call.

#include <cstdint>
#include <string>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using COLORREF = std::uint32_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

struct RECT {
    LONG left { 0 };
    LONG top { 0 };
    LONG right { 0 };
    LONG bottom { 0 };
    bool operator==(const RECT&) const = default;
};

struct SIZE {
    LONG cx { 0 };
    LONG cy { 0 };
    bool operator==(const SIZE&) const = default;
};

struct POINT {
    LONG x { 0 };
    LONG y { 0 };
    bool operator==(const POINT&) const = default;
};

// Handles are opaque pointers to records that only the layer knows.
struct HandleObject;
using HANDLE = HandleObject*;
struct WindowObject;
using HWND = WindowObject*;
struct DeviceContext;
using HDC = DeviceContext*;
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HFONT = GdiObject*;
struct EnhMetafile;
using HENHMETAFILE = const EnhMetafile*;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
