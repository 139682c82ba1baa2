#pragma once
// The common base of fonts and brushes: a change notification.

#include "vcl/TObject.h"

#include <functional>

namespace vcl {

class TGraphicsObject : public TObject {
public:
    std::function<void()> OnChange;

protected:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
};

}
