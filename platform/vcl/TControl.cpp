/*
 * Turns the parsed values of a form description into typed values and applies the properties
 * common to controls. Each reader checks the kind of value first and throws EReadError otherwise,
 * with the caller's error function completing the message. SetProperty returns false for a name it
 * does not know, which leaves the refusal to the caller, while a known name with a bad value
 * throws.
 */
#include "vcl/TControl.h"

namespace vcl {

namespace {

[[noreturn]] void badValue(const FormProperty& property, const ValueError& error)
{
    throw EReadError(error(u"プロパティ " + property.name + u" の値が正しくありません"));
}

}

long long IntegerValue(const FormProperty& property, const ValueError& error)
{
    // Both limits are allowed. The range keeps the callers' casts to int lossless.
    if (property.value.kind != FormValue::Kind::Integer || property.value.integer < -1000000
        || property.value.integer > 1000000)
        badValue(property, error);
    return property.value.integer;
}

bool BooleanValue(const FormProperty& property, const ValueError& error)
{
    if (property.value.kind == FormValue::Kind::Identifier) {
        // The spelling must match exactly; true or TRUE is refused.
        if (property.value.text == u"True")
            return true;
        if (property.value.text == u"False")
            return false;
    }
    badValue(property, error);
}

// The result refers into the property and is valid only as long as that lives.
const String& StringValue(const FormProperty& property, const ValueError& error)
{
    if (property.value.kind != FormValue::Kind::String)
        badValue(property, error);
    return property.value.text;
}

const String& IdentifierValue(const FormProperty& property, const ValueError& error)
{
    if (property.value.kind != FormValue::Kind::Identifier)
        badValue(property, error);
    return property.value.text;
}

const std::vector<String>& SetValue(const FormProperty& property, const ValueError& error)
{
    if (property.value.kind != FormValue::Kind::Set)
        badValue(property, error);
    return property.value.set;
}

namespace {

const NamedValue* findName(std::span<const NamedValue> names, const String& name)
{
    for (const NamedValue& named : names) {
        if (named.name == name)
            return &named;
    }
    return nullptr;
}

}

// Combines the named flags of a set. An empty set gives 0 and a repeated name changes nothing,
// since values are joined with OR: names worth 1 and 4 give 5. One unknown name refuses the whole
// set.
unsigned FlagsValue(const FormProperty& property, const ValueError& error, std::span<const NamedValue> names)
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

unsigned ChoiceValue(const FormProperty& property, const ValueError& error, std::span<const NamedValue> names)
{
    const String& item = IdentifierValue(property, error);
    const NamedValue* named = findName(names, item);
    if (!named)
        throw EReadError(error(property.name + u" に " + item + u" はありません"));
    return named->value;
}

// The base knows no events; a control that has some overrides this.
bool TControl::SetEvent(const String&, const TNotifyEvent&) { return false; }

bool TControl::SetProperty(const FormProperty& property, const ValueError& error)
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
    else if (name == u"TabOrder")
        SetTabOrder(int(IntegerValue(property, error)));
    else if (name == u"Anchors")
        SetAnchors(FlagsValue(property, error, TAnchorKindNames));
    else
        return false;
    return true;
}

}
