/*
 * Builds the ownership tree: a component enters its owner's list when constructed, and its
 * destructor deletes what it owns, newest first, before leaving that list.
 */
#include "vcl/TComponent.h"

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* owner)
    : m_owner(owner)
{
    if (m_owner)
        m_owner->m_components.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (m_owner)
        std::erase(m_owner->m_components, this);
}

void TComponent::DestroyComponents()
{
    // Each delete shortens the list, so the end is read afresh.
    while (!m_components.empty()) {
        TComponent* newest = m_components.back();
        // The component's destructor takes itself off the list.
        delete newest;
    }
}

}
