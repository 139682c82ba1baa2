#pragma once
// Pictures' common base: a size in pixels, a way to draw into a rectangle of a canvas and the
// text the picture draws.

#include "vcl/TGraphicsObject.h"

#include "win32/types.h"

#include <memory>

namespace vcl {

class TCanvas;

class TGraphic : public TGraphicsObject {
public:
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;
    // Draws the graphic stretched into the rectangle.
    virtual void Draw(TCanvas& canvas, const RECT& rect) const = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // The text the graphic draws, its pieces in order, one blank between them; empty for none.
    virtual String Text() const = 0;
};

}
