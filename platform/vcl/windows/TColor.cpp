#include "vcl/TColor.h"

namespace vcl {

COLORREF ColorToRGB(TColor color)
{
    if (color >= 0)
        return COLORREF(color);
    // A system colour carries the system's colour index in its low byte.
    return GetSysColor(int(color & 0xFF));
}

}
