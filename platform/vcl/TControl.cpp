#include "vcl/TControl.h"

#include <QWidget>

namespace vcl {

namespace {

[[noreturn]] void badValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    throw EReadError(error(u"プロパティ " + property.name + u" の値が正しくありません"));
}

}

long long IntegerValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind != FormValue::Kind::Integer || property.value.integer < -1000000
        || property.value.integer > 1000000)
        badValue(property, error);
    return property.value.integer;
}

bool BooleanValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind == FormValue::Kind::Identifier) {
        if (property.value.text == u"True")
            return true;
        if (property.value.text == u"False")
            return false;
    }
    badValue(property, error);
}

const String& StringValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind != FormValue::Kind::String)
        badValue(property, error);
    return property.value.text;
}

const String& IdentifierValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind != FormValue::Kind::Identifier)
        badValue(property, error);
    return property.value.text;
}

const std::vector<String>& SetValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind != FormValue::Kind::Set)
        badValue(property, error);
    return property.value.set;
}

namespace {

const NamedValue* findName(std::initializer_list<NamedValue> names, const String& name)
{
    for (const NamedValue& named : names) {
        if (named.name == name)
            return &named;
    }
    return nullptr;
}

}

unsigned FlagsValue(const FormProperty& property, const std::function<String(const String&)>& error,
    std::initializer_list<NamedValue> names)
{
    unsigned flags = 0;
    for (const String& item : SetValue(property, error)) {
        const NamedValue* named = findName(names, item);
        if (!named)
            throw EReadError(error(property.name + u" に " + item + u" はありません"));
        flags |= named->value;
    }
    return flags;
}

unsigned ChoiceValue(const FormProperty& property, const std::function<String(const String&)>& error,
    std::initializer_list<NamedValue> names)
{
    const String& item = IdentifierValue(property, error);
    const NamedValue* named = findName(names, item);
    if (!named)
        throw EReadError(error(property.name + u" に " + item + u" はありません"));
    return named->value;
}

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner)
    , m_widget(widget)
{
}

TControl::~TControl() { delete m_widget.data(); }

int TControl::Left() const { return m_widget ? m_widget->x() : 0; }
int TControl::Top() const { return m_widget ? m_widget->y() : 0; }
int TControl::Width() const { return m_widget ? m_widget->width() : 0; }
int TControl::Height() const { return m_widget ? m_widget->height() : 0; }

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!m_widget)
        return;
    const QRect bounds(left, top, std::max(0, width), std::max(0, height));
    if (m_widget->geometry() != bounds)
        m_widget->setGeometry(bounds);
    RememberAnchorDistances();
}

void TControl::RememberAnchorDistances()
{
    if (!m_parent || !m_widget)
        return;
    const QWidget* parent = m_parent->Widget();
    m_rightDistance = parent->width() - (m_widget->x() + m_widget->width());
    m_bottomDistance = parent->height() - (m_widget->y() + m_widget->height());
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
    RememberAnchorDistances();
}

void TControl::ParentResized(int width, int height)
{
    if (!m_widget)
        return;
    QRect bounds = m_widget->geometry();
    const bool left = m_anchors & unsigned(TAnchorKind::akLeft);
    const bool right = m_anchors & unsigned(TAnchorKind::akRight);
    const bool top = m_anchors & unsigned(TAnchorKind::akTop);
    const bool bottom = m_anchors & unsigned(TAnchorKind::akBottom);
    if (right && left)
        bounds.setWidth(std::max(0, width - m_rightDistance - bounds.x()));
    else if (right)
        bounds.moveLeft(width - m_rightDistance - bounds.width());
    if (bottom && top)
        bounds.setHeight(std::max(0, height - m_bottomDistance - bounds.y()));
    else if (bottom)
        bounds.moveTop(height - m_bottomDistance - bounds.height());
    m_widget->setGeometry(bounds);
}

bool TControl::Enabled() const { return m_widget && m_widget->isEnabled(); }

void TControl::SetEnabled(bool enabled)
{
    if (m_widget)
        m_widget->setEnabled(enabled);
}

bool TControl::Visible() const { return m_widget && m_widget->isVisible(); }

void TControl::SetVisible(bool visible)
{
    if (m_widget)
        m_widget->setVisible(visible);
}

void TControl::SetParent(TControl* parent)
{
    m_parent = parent;
    if (m_widget && parent) {
        m_widget->setParent(parent->Widget());
        m_widget->show();
    }
    RememberAnchorDistances();
}

bool TControl::SetEvent(const String&, const TNotifyEvent&) { return false; }

bool TControl::SetProperty(const FormProperty& property, const std::function<String(const String&)>& error)
{
    const String& name = property.name;
    if (name == u"Left")
        SetLeft(int(IntegerValue(property, error)));
    else if (name == u"Top")
        SetTop(int(IntegerValue(property, error)));
    else if (name == u"Width")
        SetWidth(int(IntegerValue(property, error)));
    else if (name == u"Height")
        SetHeight(int(IntegerValue(property, error)));
    else if (name == u"Enabled")
        SetEnabled(BooleanValue(property, error));
    else if (name == u"Visible")
        SetVisible(BooleanValue(property, error));
    else if (name == u"TabOrder")
        SetTabOrder(int(IntegerValue(property, error)));
    else if (name == u"Anchors")
        SetAnchors(FlagsValue(property, error,
            { { u"akLeft", unsigned(TAnchorKind::akLeft) }, { u"akTop", unsigned(TAnchorKind::akTop) },
                { u"akRight", unsigned(TAnchorKind::akRight) }, { u"akBottom", unsigned(TAnchorKind::akBottom) } }));
    else
        return false;
    return true;
}

}
