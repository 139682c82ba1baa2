#include "vcl/TButton.h"
#include "vcl/TApplication.h"

#include <QKeyEvent>
#include <QPushButton>

namespace vcl {

namespace {

// Enter presses a focused push button as Space does, as the classic controls behave.
class PushButton : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}

TButton::TButton(TComponent* owner)
    : TControl(owner, new PushButton)
    , m_button(static_cast<QPushButton*>(Widget()))
{
    m_button->setAutoDefault(false);
    QObject::connect(m_button, &QPushButton::clicked, m_button, [this] { Click(); });
}

String TButton::Caption() const
{
    const QString text = m_button->text();
    return String(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

void TButton::SetCaption(const String& caption)
{
    const QString text = QString::fromUtf16(caption.data(), qsizetype(caption.size()));
    m_button->setText(text);
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    m_button->setAccessibleName(plain);
}

void TButton::Click()
{
    if (OnClick)
        Application->Dispatch([this] { OnClick(this); });
}

bool TButton::SetProperty(const FormProperty& property, const std::function<String(const String&)>& error)
{
    if (property.name == u"Caption") {
        SetCaption(StringValue(property, error));
        return true;
    }
    return TControl::SetProperty(property, error);
}

}

namespace vcl {

bool TButton::SetEvent(const String& name, const TNotifyEvent& handler)
{
    if (name != u"OnClick")
        return false;
    OnClick = handler;
    return true;
}

}
