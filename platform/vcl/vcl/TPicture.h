#pragma once
// A picture holder, as an image view owns one.
//  [X] Assign(nullptr) clears it; Assign(graphic) takes a copy of the graphic that shares
//      its recording; a change notifies the owner.
//  [ ] Loading and saving, bitmaps and icons.

#include "vcl/TGraphic.h"

#include <functional>
#include <memory>

namespace vcl {

class TPicture : public TObject {
public:
    TGraphic* Graphic() const { return m_graphic.get(); }
    void Assign(const TGraphic* graphic);
    int Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int Height() const { return m_graphic ? m_graphic->Height() : 0; }

    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> m_graphic;
};

}
