#pragma once
// Graphics calls: fonts, text metrics and extent, text drawing, enhanced metafiles.
//  [X] LOGFONTW (92 bytes), TEXTMETRICW.
//  [X] CreateFontIndirectW (a negative lfHeight: the character height), GetObjectW,
//      DeleteObject (gdi.cpp; fonts resolved in font.cpp).
//  [X] Device contexts: the screen (GetDC(nullptr)), enhanced metafile recordings, painters.
//      SelectObject, SetTextColor, SetBkColor, SetBkMode, GetDeviceCaps, ReleaseDC, DeleteDC
//      (gdi.cpp; the screen's measures from screen.cpp).
//  [X] GetTextMetricsW, GetTextExtentPoint32W, DrawTextW (single line; horizontal and
//      vertical alignment; gdi.cpp).
//  [X] CreateEnhMetaFileW (in memory only), CloseEnhMetaFile, DeleteEnhMetaFile,
//      GetEnhMetaFileHeader, PlayEnhMetaFile (frame mapped onto any rectangle, x and y
//      scaled independently; emf.cpp).
//  [X] MulDiv.
//  [ ] GetStockObject, a positive lfHeight (the cell height), DT_CALCRECT, multi-line
//      DrawTextW (text wraps as one line), pens and brushes, shapes, bitmaps, regions,
//      clipping, world transforms.

#include "win32/types.h"

inline constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight { 0 };
    LONG lfWidth { 0 };
    LONG lfEscapement { 0 };
    LONG lfOrientation { 0 };
    LONG lfWeight { 0 };
    BYTE lfItalic { 0 };
    BYTE lfUnderline { 0 };
    BYTE lfStrikeOut { 0 };
    BYTE lfCharSet { 0 };
    BYTE lfOutPrecision { 0 };
    BYTE lfClipPrecision { 0 };
    BYTE lfQuality { 0 };
    BYTE lfPitchAndFamily { 0 };
    WCHAR lfFaceName[LF_FACESIZE] {};
};
static_assert(sizeof(LOGFONTW) == 92);

struct TEXTMETRICW {
    LONG tmHeight { 0 };
    LONG tmAscent { 0 };
    LONG tmDescent { 0 };
    LONG tmInternalLeading { 0 };
    LONG tmExternalLeading { 0 };
    LONG tmAveCharWidth { 0 };
    LONG tmMaxCharWidth { 0 };
    LONG tmWeight { 0 };
    LONG tmOverhang { 0 };
    LONG tmDigitizedAspectX { 0 };
    LONG tmDigitizedAspectY { 0 };
    WCHAR tmFirstChar { 0 };
    WCHAR tmLastChar { 0 };
    WCHAR tmDefaultChar { 0 };
    WCHAR tmBreakChar { 0 };
    BYTE tmItalic { 0 };
    BYTE tmUnderlined { 0 };
    BYTE tmStruckOut { 0 };
    BYTE tmPitchAndFamily { 0 };
    BYTE tmCharSet { 0 };
};

struct ENHMETAHEADER {
    RECT rclFrame {};        // in 0.01 mm
    SIZE szlDevice {};       // reference device, pixels
    SIZE szlMillimeters {};  // reference device, millimetres
    DWORD nRecords { 0 };
};

inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSY = 90;

inline constexpr UINT DT_TOP = 0x0;
inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_BOTTOM = 0x8;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_NOCLIP = 0x100;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

HFONT CreateFontIndirectW(const LOGFONTW* font);
int GetObjectW(HGDIOBJ object, int size, void* buffer);
BOOL DeleteObject(HGDIOBJ object);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size);
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR description);
HENHMETAFILE CloseEnhMetaFile(HDC dc);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header);
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);

// (a × b) ÷ c in 64 bits, rounded to the nearest integer with halves away from zero;
// -1 when c is 0.
int MulDiv(int a, int b, int c);
