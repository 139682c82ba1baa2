#pragma once
// Colours as the framework names them.
//  [X] RGB colours and the system colours the programs use (clBtnFace, clWindowText, and a
//      few neighbours); ColorToRGB gives a system colour's current value from the toolkit's
//      palette.
//  [ ] Named web colours, colour dialogs.

#include "win32/types.h"

#include <cstdint>

namespace vcl {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clScrollBar = TColor(0xFF000000);
inline constexpr TColor clBackground = TColor(0xFF000001);
inline constexpr TColor clWindow = TColor(0xFF000005);
inline constexpr TColor clWindowText = TColor(0xFF000008);
inline constexpr TColor clBtnFace = TColor(0xFF00000F);
inline constexpr TColor clBtnText = TColor(0xFF000012);
inline constexpr TColor clHighlight = TColor(0xFF00000D);
inline constexpr TColor clHighlightText = TColor(0xFF00000E);
inline constexpr TColor clGrayText = TColor(0xFF000011);

COLORREF ColorToRGB(TColor color);

}
