#include "vcl/TForm.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TImage.h"

#include <algorithm>

namespace vcl {

namespace {

TColor colorValue(const FormProperty& property, const std::function<String(const String&)>& error)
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

TFontCharset charsetValue(const FormProperty& property, const std::function<String(const String&)>& error)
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

TControl* createControl(const String& className, TComponent* owner)
{
    if (className == u"TButton")
        return new TButton(owner);
    if (className == u"TImage")
        return new TImage(owner);
    return nullptr;
}

}

POINT TForm::CenteredPosition(const RECT& screen, const RECT& desktop, const SIZE& window)
{
    // Integer division truncates toward zero, as the classic placement does. The offset is
    // the primary screen's own: it need not start at the desktop's origin.
    const LONG left = screen.left + (screen.right - screen.left - window.cx) / 2;
    const LONG top = screen.top + (screen.bottom - screen.top - window.cy) / 2;
    return { std::max(left, desktop.left), std::max(top, desktop.top) };
}

void TForm::Resized()
{
    for (TComponent* component : Components()) {
        auto* control = dynamic_cast<TControl*>(component);
        if (control && control->Parent() == this)
            control->ParentResized(ClientWidth(), ClientHeight());
    }
}

void TForm::Closed()
{
    if (Application->MainForm() == this)
        Application->Terminate();
}

bool TForm::SetProperty(const FormProperty& property, const std::function<String(const String&)>& error)
{
    const String& name = property.name;
    if (name == u"Caption")
        SetCaption(StringValue(property, error));
    else if (name == u"ClientWidth")
        SetClientWidth(int(IntegerValue(property, error)));
    else if (name == u"ClientHeight")
        SetClientHeight(int(IntegerValue(property, error)));
    else if (name == u"Left")
        MoveTo(int(IntegerValue(property, error)), Top());
    else if (name == u"Top")
        MoveTo(Left(), int(IntegerValue(property, error)));
    else if (name == u"Color")
        SetColor(colorValue(property, error));
    else if (name == u"Font.Charset")
        m_font.SetCharset(charsetValue(property, error));
    else if (name == u"Font.Color")
        m_font.SetColor(colorValue(property, error));
    else if (name == u"Font.Height")
        m_font.SetHeight(int(IntegerValue(property, error)));
    else if (name == u"Font.Name")
        m_font.SetName(StringValue(property, error));
    else if (name == u"Font.Style")
        m_font.SetStyle(FlagsValue(property, error,
            { { u"fsBold", unsigned(TFontStyle::fsBold) }, { u"fsItalic", unsigned(TFontStyle::fsItalic) },
                { u"fsUnderline", unsigned(TFontStyle::fsUnderline) }, { u"fsStrikeOut", unsigned(TFontStyle::fsStrikeOut) } }));
    else if (name == u"Position")
        m_position = TPosition(ChoiceValue(property, error,
            { { u"poDesigned", unsigned(TPosition::poDesigned) }, { u"poScreenCenter", unsigned(TPosition::poScreenCenter) },
                { u"poMainFormCenter", unsigned(TPosition::poMainFormCenter) } }));
    else if (name == u"BorderStyle")
        SetBorderStyle(TFormBorderStyle(ChoiceValue(property, error,
            { { u"bsSizeable", unsigned(TFormBorderStyle::bsSizeable) }, { u"bsSingle", unsigned(TFormBorderStyle::bsSingle) } })));
    else if (name == u"BorderIcons")
        SetBorderIcons(FlagsValue(property, error,
            { { u"biSystemMenu", unsigned(TBorderIcon::biSystemMenu) }, { u"biMinimize", unsigned(TBorderIcon::biMinimize) },
                { u"biMaximize", unsigned(TBorderIcon::biMaximize) } }));
    else if (name == u"Scaled") {
        // Sizes are designed at 96 pixels per inch and never adapted.
        if (BooleanValue(property, error))
            throw EReadError(error(u"Scaled = True には対応していません"));
    } else if (name == u"HorzScrollBar.Visible" || name == u"VertScrollBar.Visible") {
        if (BooleanValue(property, error))
            throw EReadError(error(name + u" = True には対応していません"));
    } else if (name == u"PixelsPerInch" || name == u"TextHeight") {
        IntegerValue(property, error);
    } else {
        return false;
    }
    return true;
}

void TForm::ReadDescriptionText(const String& className, const String& fileName, const std::string& utf8Text,
    const std::vector<FieldBinding>& fields, const std::vector<HandlerBinding>& handlers)
{
    const FormObject root = ParseFormDescription(utf8Text, fileName);

    auto errorAt = [&fileName](int line) {
        return [&fileName, line](const String& what) { return DescriptionError(fileName, line, what); };
    };
    if (root.className != className)
        throw EReadError(errorAt(root.line)(u"クラス " + root.className + u" はこのフォームのものではありません"));
    SetName(root.name);

    std::vector<bool> bound(fields.size(), false);
    std::vector<TControl*> tabbed;

    std::function<void(TControl*, const FormObject&)> apply = [&](TControl* control, const FormObject& object) {
        for (const FormProperty& property : object.properties) {
            const auto error = errorAt(property.line);
            if (property.name.starts_with(u"On")) {
                const String& handlerName = IdentifierValue(property, error);
                auto found = std::find_if(handlers.begin(), handlers.end(),
                    [&](const HandlerBinding& binding) { return binding.name == handlerName; });
                if (found == handlers.end())
                    throw EReadError(error(u"イベント ハンドラ " + handlerName + u" はありません"));
                if (!control->SetEvent(property.name, found->handler))
                    throw EReadError(error(object.className + u" にイベント " + property.name + u" はありません"));
                continue;
            }
            if (!control->SetProperty(property, error))
                throw EReadError(error(object.className + u" にプロパティ " + property.name + u" はありません"));
        }
        if (control != this && control->TabOrder() >= 0)
            tabbed.push_back(control);
        for (const FormObject& child : object.children) {
            const auto error = errorAt(child.line);
            TControl* created = createControl(child.className, this);
            if (!created)
                throw EReadError(error(u"クラス " + child.className + u" はありません"));
            created->SetName(child.name);
            created->SetParent(control);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != child.name)
                    continue;
                if (!fields[i].bind(created))
                    throw EReadError(error(child.name + u" のクラス " + child.className + u" はフィールドの型と違います"));
                bound[i] = true;
            }
            apply(created, child);
            created->RememberAnchorDistances();
        }
    };
    apply(this, root);

    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!bound[i])
            throw EReadError(errorAt(root.line)(u"フィールド " + fields[i].name + u" が記述にありません"));
    }
    std::stable_sort(tabbed.begin(), tabbed.end(), [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    ChainTabOrder(tabbed);
}

}
