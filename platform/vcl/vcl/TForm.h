#pragma once
// Forms: top-level windows read from their descriptions.
//  [X] ReadDescription: makes the controls a description declares, sets their properties,
//      fills the form's fields and binds its event handlers by name; an unknown class,
//      property, field or handler is an EReadError naming the file and line.
//  [X] Caption, ClientWidth, ClientHeight, Color, Font (the controls take it), Enabled.
//  [X] Left and Top from the description (poDesigned keeps them).
//  [X] BorderStyle bsSizeable or bsSingle (fixed size); BorderIcons (system menu, minimise,
//      maximise).
//  [X] Position poDesigned, poScreenCenter, poMainFormCenter: centred on the primary screen
//      at the first show, raised to the desktop's left and top edge.
//  [X] The main form's first show honours the show state the starting process asked for.
//  [X] Closing the main form ends the application.
//  [ ] Scaled True, scroll bars, menus, MDI, modal forms, OnCreate and the other events.

#include "vcl/TColor.h"
#include "vcl/TControl.h"
#include "vcl/TFont.h"

#include "win32/types.h"

#include <vector>

namespace vcl {

enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter };
inline constexpr NamedValue TPositionNames[] = { { u"poDesigned", unsigned(TPosition::poDesigned) },
    { u"poScreenCenter", unsigned(TPosition::poScreenCenter) }, { u"poMainFormCenter", unsigned(TPosition::poMainFormCenter) } };

enum class TFormBorderStyle { bsSizeable, bsSingle };
inline constexpr NamedValue TFormBorderStyleNames[] = { { u"bsSizeable", unsigned(TFormBorderStyle::bsSizeable) },
    { u"bsSingle", unsigned(TFormBorderStyle::bsSingle) } };

enum class TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;
inline constexpr NamedValue TBorderIconNames[] = { { u"biSystemMenu", unsigned(TBorderIcon::biSystemMenu) },
    { u"biMinimize", unsigned(TBorderIcon::biMinimize) }, { u"biMaximize", unsigned(TBorderIcon::biMaximize) } };

class TForm : public TControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    String Caption() const;
    void SetCaption(const String& caption);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFont* Font() { return &m_font; }
    void SetBorderStyle(TFormBorderStyle style);
    void SetBorderIcons(TBorderIcons icons);
    HWND Handle() const;

    void Show();

    bool SetProperty(const FormProperty& property, const ValueError& error) override;

    // Where poScreenCenter and poMainFormCenter put a window of the given outer size.
    static POINT CenteredPosition(const RECT& screen, const RECT& desktop, const SIZE& window);

protected:
    struct FieldBinding {
        String name;
        std::function<bool(TComponent*)> bind;
    };
    struct HandlerBinding {
        String name;
        TNotifyEvent handler;
    };

    template<typename Control>
    static FieldBinding Field(const String& name, Control*& field)
    {
        return { name, [&field](TComponent* component) {
                    field = dynamic_cast<Control*>(component);
                    return field != nullptr;
                } };
    }

    template<typename Form>
    static HandlerBinding Handler(const String& name, Form* form, void (Form::*method)(TObject*))
    {
        return { name, [form, method](TObject* sender) { (form->*method)(sender); } };
    }

    // Reads the description that vcl_embed_form_description embedded in the program under its
    // file name, whose root object must be of the class named.
    void ReadDescription(const String& className, const String& fileName, const std::vector<FieldBinding>& fields,
        const std::vector<HandlerBinding>& handlers);
    // The same for a description's text; fileName names it in error messages.
    void ReadDescriptionText(const String& className, const String& fileName, const std::string& utf8Text,
        const std::vector<FieldBinding>& fields, const std::vector<HandlerBinding>& handlers);

private:
    friend class FormWindow;
    // What reading a description keeps track of; see ReadDescriptionText.
    struct Reading;
    void ReadObject(TControl* control, const FormObject& object, Reading& reading);
    void FirstShow();
    unsigned FirstShowState() const;
    void OwnPropertiesRead();
    void PlaceOnScreen();
    void SetClientSize(int width, int height);
    void MoveTo(int left, int top);
    void ChainTabOrder(const std::vector<TControl*>& controls);
    void ApplyFont();
    void ApplyWindowFlags();
    void OfferFrameFunctions();
    void Resized();
    void Closed();

    TFont m_font;
    TColor m_color { clBtnFace };
    TPosition m_position { TPosition::poDesigned };
    TFormBorderStyle m_borderStyle { TFormBorderStyle::bsSizeable };
    TBorderIcons m_borderIcons { unsigned(TBorderIcon::biSystemMenu) | unsigned(TBorderIcon::biMinimize)
        | unsigned(TBorderIcon::biMaximize) };
    bool m_shown { false };
};

}
