#pragma once
// Components: named objects owned by another component, released with their owner.
//  [X] An owner, given when made, and a Name; an owner releases the components it owns,
//      newest first.
//  [X] A component released before its owner leaves the owner's list.
//  [ ] Streaming, notifications, Tag.

#include "vcl/TObject.h"

#include <vector>

namespace vcl {

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    const String& Name() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    const std::vector<TComponent*>& Components() const { return m_components; }

protected:
    // Releases the owned components now; a class whose components depend on its own state
    // calls this from its destructor.
    void DestroyComponents();

private:
    TComponent* m_owner { nullptr };
    String m_name;
    std::vector<TComponent*> m_components;
};

}
