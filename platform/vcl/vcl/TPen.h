#pragma once
// Pens: the handle of a solid black pen one pixel wide, as a canvas starts with.

#include "vcl/TColor.h"
#include "vcl/TGraphicsObject.h"

#include "win32/gdi.h"

namespace vcl {

class TPen : public TGraphicsObject {
public:
    ~TPen() override;

    HPEN Handle();

private:
    void ReleaseHandle();

    HPEN m_handle { nullptr };
};

}
