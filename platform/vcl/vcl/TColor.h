#pragma once
// Colours as the framework names them.
//  [X] RGB colours (clBlack, clWhite) and the system colours the programs use (clBtnFace,
//      clWindowText); ColorToRGB gives a system colour's current value from the toolkit's
//      palette.
//  [ ] The other system colours, named web colours, colour dialogs.

#include "win32/types.h"

#include <cstdint>

namespace vcl {

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = TColor(0xFF000008);
inline constexpr TColor clBtnFace = TColor(0xFF00000F);

COLORREF ColorToRGB(TColor color);

}
