/*
 * Owns a clone of the assigned graphic and passes that clone's change notices on to its own
 * listener.
 */
#include "vcl/TPicture.h"

namespace vcl {

void TPicture::Assign(const TGraphic* graphic)
{
    if (!graphic && !m_graphic)
        return;
    m_graphic = graphic ? graphic->Clone() : nullptr;
    if (m_graphic)
        m_graphic->OnChange = [this] {
            if (OnChange)
                OnChange();
        };
    if (OnChange)
        OnChange();
}

}
