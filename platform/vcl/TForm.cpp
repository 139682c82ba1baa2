/*
 * Builds a form from its textual description and handles the window matters that are the same on
 * every system. ReadDescription fetches the embedded text, ReadDescriptionText parses it and
 * checks it against the class, and ReadObject walks the object tree, setting properties and
 * events, creating the controls and binding them to fields. A Reading carries the shared state of
 * one such walk. Errors are thrown as EReadError with the file name and line, and a form that
 * failed part way keeps what was set until then.
 */
#include "vcl/TForm.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TImage.h"

#include "win32/startup.h"

#include <algorithm>

namespace vcl {

namespace {

TColor colorValue(const FormProperty& property, const ValueError& error)
{
    const String& name = IdentifierValue(property, error);
    struct Named {
        std::u16string_view name;
        TColor color;
    };
    static constexpr Named colors[] = {
        { u"clBlack", clBlack }, { u"clWhite", clWhite }, { u"clWindowText", clWindowText }, { u"clBtnFace", clBtnFace },
    };
    for (const auto& named : colors) {
        if (named.name == name)
            return named.color;
    }
    throw EReadError(error(u"色 " + name + u" はありません"));
}

TFontCharset charsetValue(const FormProperty& property, const ValueError& error)
{
    const String& name = IdentifierValue(property, error);
    if (name == u"ANSI_CHARSET")
        return ANSI_CHARSET;
    if (name == u"DEFAULT_CHARSET")
        return DEFAULT_CHARSET;
    if (name == u"SHIFTJIS_CHARSET")
        return SHIFTJIS_CHARSET;
    throw EReadError(error(u"文字セット " + name + u" はありません"));
}

// For properties that are acceptable only when switched off: False is read and has no effect, True
// is an error.
void refuseTrue(const FormProperty& property, const ValueError& error)
{
    if (BooleanValue(property, error))
        throw EReadError(error(property.name + u" = True には対応していません"));
}

// The only classes a description can create as children. A new control class must be added here,
// or its objects are refused as unknown; null tells the caller so.
TControl* createControl(const String& className, TComponent* owner)
{
    if (className == u"TButton")
        return new TButton(owner);
    if (className == u"TImage")
        return new TImage(owner);
    return nullptr;
}

}

// Width and height are set together, so each setter passes on the other's current value. A
// negative size becomes 0.
void TForm::SetClientWidth(int width) { SetClientSize(std::max(0, width), ClientHeight()); }

void TForm::SetClientHeight(int height) { SetClientSize(ClientWidth(), std::max(0, height)); }

// The main form's first show honours the show state the starting process asked for:
// maximised, or minimised without activation; every other show is a normal one.
unsigned TForm::FirstShowState() const
{
    if (m_shown || Application->MainForm() != this)
        return SW_SHOWNORMAL;
    const unsigned asked = Application->StartupShowWindow().value_or(SW_SHOWNORMAL);
    // Any other request, SW_HIDE for example, becomes a normal show.
    return asked == SW_SHOWMAXIMIZED || asked == SW_SHOWMINNOACTIVE ? asked : SW_SHOWNORMAL;
}

POINT TForm::CenteredPosition(const RECT& screen, const RECT& desktop, const SIZE& window)
{
    // Integer division truncates toward zero, as the classic placement does. The offset is
    // the primary screen's own: it need not start at the desktop's origin.
    const LONG left = screen.left + (screen.right - screen.left - window.cx) / 2;
    const LONG top = screen.top + (screen.bottom - screen.top - window.cy) / 2;
    // A window wider than the screen gets a negative offset: 2000 on a 1920 screen starting at 0
    // gives -40. That is raised to 0 if the desktop begins there, but stays -40 if another monitor
    // extends the desktop further left.
    return { std::max(left, desktop.left), std::max(top, desktop.top) };
}

// The form owns the controls of every depth, so the list also holds those nested in other
// controls. Only direct children follow the form's client size, hence the test of the parent.
void TForm::Resized()
{
    for (TComponent* component : Components()) {
        auto* control = dynamic_cast<TControl*>(component);
        if (control && control->Parent() == this)
            control->ParentResized(ClientWidth(), ClientHeight());
    }
}

// Closing the main form ends the application; closing another form does not.
void TForm::Closed()
{
    if (Application->MainForm() == this)
        Application->Terminate();
}

// Looks the name up in a table of setters. There is no fallback to TControl::SetProperty, so a
// name such as Width, Anchors or TabOrder returns false here and the reader refuses it for a form.
bool TForm::SetProperty(const FormProperty& property, const ValueError& error)
{
    using Setter = void (*)(TForm& form, const FormProperty& property, const ValueError& error);
    // The lambdas capture nothing and so convert to plain function pointers, which lets the table
    // be a compile-time constant. Written inside a member, they may reach the form's private
    // fields.
    struct Entry {
        std::u16string_view name;
        Setter set;
    };
    // Sizes are designed at 96 pixels per inch and never adapted: a description's own figures
    // are read and left, and what would scale or scroll the form is refused.
    static constexpr Entry setters[] = {
        { u"Caption", [](auto& f, auto& p, auto& e) { f.SetCaption(StringValue(p, e)); } },
        { u"ClientWidth", [](auto& f, auto& p, auto& e) { f.SetClientWidth(int(IntegerValue(p, e))); } },
        { u"ClientHeight", [](auto& f, auto& p, auto& e) { f.SetClientHeight(int(IntegerValue(p, e))); } },
        { u"Left", [](auto& f, auto& p, auto& e) { f.MoveTo(int(IntegerValue(p, e)), f.Top()); } },
        { u"Top", [](auto& f, auto& p, auto& e) { f.MoveTo(f.Left(), int(IntegerValue(p, e))); } },
        { u"Color", [](auto& f, auto& p, auto& e) { f.SetColor(colorValue(p, e)); } },
        { u"Font.Charset", [](auto& f, auto& p, auto& e) { f.m_font.SetCharset(charsetValue(p, e)); } },
        { u"Font.Color", [](auto& f, auto& p, auto& e) { f.m_font.SetColor(colorValue(p, e)); } },
        { u"Font.Height", [](auto& f, auto& p, auto& e) { f.m_font.SetHeight(int(IntegerValue(p, e))); } },
        { u"Font.Name", [](auto& f, auto& p, auto& e) { f.m_font.SetName(StringValue(p, e)); } },
        { u"Font.Style", [](auto& f, auto& p, auto& e) { f.m_font.SetStyle(FlagsValue(p, e, TFontStyleNames)); } },
        { u"Position", [](auto& f, auto& p, auto& e) { f.m_position = TPosition(ChoiceValue(p, e, TPositionNames)); } },
        { u"BorderStyle",
            [](auto& f, auto& p, auto& e) { f.SetBorderStyle(TFormBorderStyle(ChoiceValue(p, e, TFormBorderStyleNames))); } },
        { u"BorderIcons", [](auto& f, auto& p, auto& e) { f.SetBorderIcons(FlagsValue(p, e, TBorderIconNames)); } },
        { u"Scaled", [](auto&, auto& p, auto& e) { refuseTrue(p, e); } },
        { u"HorzScrollBar.Visible", [](auto&, auto& p, auto& e) { refuseTrue(p, e); } },
        { u"VertScrollBar.Visible", [](auto&, auto& p, auto& e) { refuseTrue(p, e); } },
        { u"PixelsPerInch", [](auto&, auto& p, auto& e) { IntegerValue(p, e); } },
        { u"TextHeight", [](auto&, auto& p, auto& e) { IntegerValue(p, e); } },
    };
    for (const Entry& entry : setters) {
        if (entry.name == property.name) {
            entry.set(*this, property, error);
            return true;
        }
    }
    return false;
}

// State of one reading, passed down the recursion. The references point to the caller's arguments,
// so it must not outlive the call. The entries of bound run parallel to fields, and tabbed
// collects controls in the order of the description.
struct TForm::Reading {
    const String& fileName;
    const std::vector<FieldBinding>& fields;
    const std::vector<HandlerBinding>& handlers;
    std::vector<bool> bound;
    std::vector<TControl*> tabbed;

    String ErrorAt(int line, const String& what) const { return DescriptionError(fileName, line, what); }
};

void TForm::ReadDescription(const String& className, const String& fileName, const std::vector<FieldBinding>& fields,
    const std::vector<HandlerBinding>& handlers)
{
    const std::optional<std::string> text = EmbeddedFormDescription(fileName);
    if (!text)
        throw EReadError(u"フォームの記述 " + fileName + u" が見つかりません");
    ReadDescriptionText(className, fileName, *text, fields, handlers);
}

void TForm::ReadDescriptionText(const String& className, const String& fileName, const std::string& utf8Text,
    const std::vector<FieldBinding>& fields, const std::vector<HandlerBinding>& handlers)
{
    // Parsing the whole text first means that a syntax error is reported before the form is
    // touched, as is a wrong class below.
    const FormObject root = ParseFormDescription(utf8Text, fileName);
    Reading reading { fileName, fields, handlers, std::vector<bool>(fields.size(), false), {} };
    if (root.className != className)
        throw EReadError(reading.ErrorAt(root.line, u"クラス " + root.className + u" はこのフォームのものではありません"));
    SetName(root.name);
    ReadObject(this, root, reading);

    // A field without an object would be left unbound, so it is an error. No line describes what
    // is absent, so the message gives the root's.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!reading.bound[i])
            throw EReadError(reading.ErrorAt(root.line, u"フィールド " + fields[i].name + u" が記述にありません"));
    }
    // Stable, so that controls with the same tab order keep the order of the description: A 1, B
    // 0, C 1 become B, A, C.
    std::stable_sort(reading.tabbed.begin(), reading.tabbed.end(),
        [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    ChainTabOrder(reading.tabbed);
}

// Sets the object's properties and events on the control, then makes its children, binds them
// to their fields and reads them in turn. The reader has limited the depth of nesting.
void TForm::ReadObject(TControl* control, const FormObject& object, Reading& reading)
{
    for (const FormProperty& property : object.properties) {
        const ValueError error = [&](const String& what) { return reading.ErrorAt(property.line, what); };
        // The prefix alone decides: a name beginning with On is an event whose value names a
        // handler, and it never reaches SetProperty.
        if (property.name.starts_with(u"On")) {
            const String& handlerName = IdentifierValue(property, error);
            auto found = std::find_if(reading.handlers.begin(), reading.handlers.end(),
                [&](const HandlerBinding& binding) { return binding.name == handlerName; });
            if (found == reading.handlers.end())
                throw EReadError(error(u"イベント ハンドラ " + handlerName + u" はありません"));
            if (!control->SetEvent(property.name, found->handler))
                throw EReadError(error(object.className + u" にイベント " + property.name + u" はありません"));
        } else if (!control->SetProperty(property, error)) {
            throw EReadError(error(object.className + u" にプロパティ " + property.name + u" はありません"));
        }
    }
    // The form's own properties are complete here and no child exists yet, so the children meet a
    // form that already has its described size. Controls with a negative tab order stay out of the
    // chain.
    if (control == this)
        OwnPropertiesRead();
    else if (control->TabOrder() >= 0)
        reading.tabbed.push_back(control);
    for (const FormObject& child : object.children) {
        // The form is the owner at every depth, whatever the parent. If a later step throws, the
        // control is still deleted along with the form.
        TControl* created = createControl(child.className, this);
        if (!created)
            throw EReadError(reading.ErrorAt(child.line, u"クラス " + child.className + u" はありません"));
        created->SetName(child.name);
        created->SetParent(control);
        // The search goes on after a match, so several bindings of one name all receive the
        // control. An object that no field names is allowed.
        for (std::size_t i = 0; i < reading.fields.size(); ++i) {
            if (reading.fields[i].name != child.name)
                continue;
            // The binding itself refuses a control of another class than the field's type.
            if (!reading.fields[i].bind(created))
                throw EReadError(reading.ErrorAt(child.line,
                    child.name + u" のクラス " + child.className + u" はフィールドの型と違います"));
            reading.bound[i] = true;
        }
        ReadObject(created, child, reading);
        // Only now are the control's bounds and anchors read, and the parent's own properties were
        // set before this loop, so the distances are taken from the described layout.
        created->RememberAnchorDistances();
    }
}

}
