#pragma once
// The reference device: the primary screen, as the toolkit reports it.
//  [X] Its size in pixels and in millimetres; where the toolkit knows no physical size, the
//      millimetres of its pixels at 96 per inch.
//  [X] Its logical pixels per inch.
//  [X] 1024 × 768 pixels, 271 × 203 mm, 96 per inch where there is no screen (no GUI
//      application, or no screen in it).
//  [ ] Any screen but the primary one; screens that come and go.

#include "win32/types.h"

namespace win32 {

struct ScreenMetrics {
    SIZE pixels;
    SIZE millimetres;
    int logicalDpi { 96 };
};
ScreenMetrics ReferenceScreen();

}
