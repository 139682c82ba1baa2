#include "vcl/TForm.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TImage.h"
#include "vcl/SysUtils.h"

#include "win32/qt.h"
#include "win32/startup.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vcl {

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* form)
        : m_form(form)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
    }

    void Forget() { m_form = nullptr; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (m_form)
            m_form->FirstShow();
    }

    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        // The window manager's frame is known only once the window is on screen; a centred
        // window is put right once, when it first paints.
        if (m_form && m_form->m_placementPending) {
            m_form->m_placementPending = false;
            if (windowState() == Qt::WindowNoState && frameGeometry().size() != m_form->m_placedFrameSize)
                m_form->PlaceOnScreen();
        }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_form)
            m_form->Resized();
    }

    void closeEvent(QCloseEvent* event) override
    {
        // A disabled window takes no input, the window manager's close request included: a
        // command that disabled its window runs to its end and reports it.
        if (event->spontaneous() && !isEnabled()) {
            event->ignore();
            return;
        }
        event->accept();
        if (m_form)
            m_form->Closed();
    }

private:
    TForm* m_form;
};

namespace {

QString toQt(const String& text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

String fromQt(const QString& text) { return String(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())); }

TColor colorValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind == FormValue::Kind::Integer)
        return TColor(IntegerValue(property, error));
    const String& name = IdentifierValue(property, error);
    struct Named {
        std::u16string_view name;
        TColor color;
    };
    static constexpr Named colors[] = {
        { u"clBlack", clBlack }, { u"clWhite", clWhite }, { u"clWindow", clWindow },
        { u"clWindowText", clWindowText }, { u"clBtnFace", clBtnFace }, { u"clBtnText", clBtnText },
        { u"clHighlight", clHighlight }, { u"clHighlightText", clHighlightText }, { u"clGrayText", clGrayText },
    };
    for (const auto& named : colors) {
        if (named.name == name)
            return named.color;
    }
    throw EReadError(error(u"色 " + name + u" はありません"));
}

TFontCharset charsetValue(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.value.kind == FormValue::Kind::Integer) {
        const long long value = IntegerValue(property, error);
        if (value < 0 || value > 255)
            throw EReadError(error(u"文字セット の値が正しくありません"));
        return TFontCharset(value);
    }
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

TForm::TForm(TComponent* owner)
    : TControl(owner, nullptr)
{
    AttachWidget(new FormWindow(this));
    m_font.SetName(u"MS Shell Dlg 2");
    m_font.OnChange = [this] { ApplyFont(); };
    ApplyFont();
    SetColor(m_color);
    ApplyWindowFlags();
}

TForm::~TForm()
{
    if (auto* window = static_cast<FormWindow*>(Widget()))
        window->Forget();
    // The controls' widgets live inside the window; release the controls first.
    DestroyComponents();
}

String TForm::Caption() const { return fromQt(Widget()->windowTitle()); }

void TForm::SetCaption(const String& caption) { Widget()->setWindowTitle(toQt(caption)); }

int TForm::ClientWidth() const { return Widget()->width(); }

int TForm::ClientHeight() const { return Widget()->height(); }

void TForm::SetClientWidth(int width) { SetClientSize(QSize(std::max(0, width), Widget()->height())); }

void TForm::SetClientHeight(int height) { SetClientSize(QSize(Widget()->width(), std::max(0, height))); }

void TForm::SetClientSize(const QSize& size)
{
    if (m_borderStyle == TFormBorderStyle::bsSingle)
        Widget()->setFixedSize(size);
    else
        Widget()->resize(size);
}

void TForm::SetColor(TColor color)
{
    m_color = color;
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, win32::ToQColor(ColorToRGB(color)));
    Widget()->setPalette(palette);
}

void TForm::ApplyFont()
{
    QWidget* window = Widget();
    window->setFont(win32::ResolveFont(m_font.Record()).font);
    QPalette palette = window->palette();
    const QColor text = win32::ToQColor(ColorToRGB(m_font.Color()));
    // The disabled group keeps the style's grey, so that a disabled window looks disabled.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    window->setPalette(palette);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    if (style == TFormBorderStyle::bsSingle)
        Widget()->setFixedSize(Widget()->size());
    else {
        Widget()->setMinimumSize(0, 0);
        Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    m_borderIcons = icons;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_borderIcons & unsigned(TBorderIcon::biSystemMenu))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_borderIcons & unsigned(TBorderIcon::biMinimize))
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_borderIcons & unsigned(TBorderIcon::biMaximize))
        flags |= Qt::WindowMaximizeButtonHint;
    Widget()->setWindowFlags(flags);
}

HWND TForm::Handle() const { return win32::WindowHandle(Widget()); }

void TForm::Show()
{
    QWidget* window = Widget();
    // Placed before the window is shown: a move while it is being shown would undo a minimised start.
    const bool first = !m_shown;
    FirstShow();
    if (first && Application->MainForm() == this) {
        switch (Application->StartupShowWindow().value_or(SW_SHOWNORMAL)) {
        case SW_SHOWMAXIMIZED:
            window->showMaximized();
            return;
        case SW_SHOWMINNOACTIVE:
            window->setAttribute(Qt::WA_ShowWithoutActivating);
            window->showMinimized();
            return;
        default:
            break;
        }
    }
    window->show();
}

void TForm::Close() { Widget()->close(); }

void TForm::FirstShow()
{
    if (m_shown)
        return;
    m_shown = true;
    if (m_position != TPosition::poDesigned) {
        PlaceOnScreen();
        m_placementPending = true;
    }
}

QPoint TForm::CenteredPosition(const QRect& screen, const QRect& desktop, const QSize& window)
{
    // Integer division truncates toward zero, as the classic placement does.
    const int left = (screen.width() - window.width()) / 2;
    const int top = (screen.height() - window.height()) / 2;
    return { std::max(left, desktop.left()), std::max(top, desktop.top()) };
}

void TForm::PlaceOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QWidget* window = Widget();
    QSize frame = window->frameGeometry().size();
    if (frame.isEmpty())
        frame = window->size();
    m_placedFrameSize = frame;
    window->move(CenteredPosition(screen->geometry(), screen->virtualGeometry(), frame));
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
        Widget()->move(int(IntegerValue(property, error)), Widget()->y());
    else if (name == u"Top")
        Widget()->move(Widget()->x(), int(IntegerValue(property, error)));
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
    } else if (name == u"Enabled") {
        SetEnabled(BooleanValue(property, error));
    } else {
        return false;
    }
    return true;
}

void TForm::ReadDescription(const String& className, const String& fileName, const std::vector<FieldBinding>& fields,
    const std::vector<HandlerBinding>& handlers)
{
    QFile file(QStringLiteral(":/forms/") + toQt(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EReadError(u"フォームの記述 " + fileName + u" が見つかりません");
    ReadDescriptionText(className, fileName, file.readAll().toStdString(), fields, handlers);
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
    for (std::size_t i = 1; i < tabbed.size(); ++i)
        QWidget::setTabOrder(tabbed[i - 1]->Widget(), tabbed[i]->Widget());
}

}
