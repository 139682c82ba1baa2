#pragma once
// Controls: a component with a window of its backend, a place in its parent and anchors.
//  [X] Left, Top, Width, Height, SetBounds; Enabled; Parent; the window of the system's
//      backend behind it.
//  [X] Anchors: a control anchored right (or bottom) keeps its distance to that edge of its
//      parent when the parent is resized; anchored on both sides it stretches.
//  [X] TabOrder, for controls that take focus.
//  [X] Properties set by name from a form description: Left, Top, Width, Height, Anchors,
//      TabOrder.
//  [ ] Visible, Align, constraints, hints, popup menus, drag and drop.

#include "vcl/FormDescription.h"
#include "vcl/TComponent.h"

#include <functional>
#include <memory>
#include <span>

namespace vcl {

enum class TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
inline constexpr TAnchors DefaultAnchors = unsigned(TAnchorKind::akLeft) | unsigned(TAnchorKind::akTop);
inline constexpr NamedValue TAnchorKindNames[] = { { u"akLeft", unsigned(TAnchorKind::akLeft) },
    { u"akTop", unsigned(TAnchorKind::akTop) }, { u"akRight", unsigned(TAnchorKind::akRight) },
    { u"akBottom", unsigned(TAnchorKind::akBottom) } };

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A control's window as the backend keeps it; only the backend knows what it holds.
struct ControlWindow;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    virtual void SetBounds(int left, int top, int width, int height);

    void SetAnchors(TAnchors anchors);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // Asks for the control to be painted again.
    void Invalidate();
    int TabOrder() const { return m_tabOrder; }
    void SetTabOrder(int order) { m_tabOrder = order; }

    TControl* Parent() const { return m_parent; }
    void SetParent(TControl* parent);
    ControlWindow* Window() const { return m_window.get(); }

    // Sets a property from a form description; false when the control has no such property.
    // A value of the wrong kind throws EReadError through the context's message maker.
    virtual bool SetProperty(const FormProperty& property, const ValueError& error);

    // Binds an event from a form description ("OnClick"); false when the control has no such event.
    virtual bool SetEvent(const String& name, const TNotifyEvent& handler);

    // The parent's client area changed size.
    void ParentResized(int width, int height);

    // Takes the current distances to the parent's edges as the ones the anchors keep.
    void RememberAnchorDistances();

protected:
    // The backend makes the window once the control exists, as its window may refer to it.
    void AttachWindow(std::unique_ptr<ControlWindow> window);

private:
    std::unique_ptr<ControlWindow> m_window;
    TControl* m_parent { nullptr };
    TAnchors m_anchors { DefaultAnchors };
    int m_tabOrder { -1 };
    int m_rightDistance { 0 };
    int m_bottomDistance { 0 };
};

// Readers of description values, for SetProperty implementations.
long long IntegerValue(const FormProperty& property, const ValueError& error);
bool BooleanValue(const FormProperty& property, const ValueError& error);
const String& StringValue(const FormProperty& property, const ValueError& error);
const String& IdentifierValue(const FormProperty& property, const ValueError& error);
const std::vector<String>& SetValue(const FormProperty& property, const ValueError& error);

// A set of identifiers as the flags they name; an identifier not in the table is an error.
unsigned FlagsValue(const FormProperty& property, const ValueError& error, std::span<const NamedValue> names);
// One identifier as the value it names; one not in the table is an error.
unsigned ChoiceValue(const FormProperty& property, const ValueError& error, std::span<const NamedValue> names);

}
