#include "vcl/TButton.h"

#include "linux/ControlWindow.h"

#include "win32/qt.h"

#include <QKeyEvent>
#include <QPushButton>

#include <optional>

namespace vcl {

namespace {

// A push button as the classic controls behave: Enter presses a focused button as Space does.
// Its caption waits while its window holds its announcements (ControlWindow.h).
class PushButton : public QPushButton {
public:
    QString Caption() const { return m_heldCaption.value_or(text()); }

    void SetCaption(const QString& caption)
    {
        if (AnnouncementsHeld(this))
            m_heldCaption = caption;
        else
            Apply(caption);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    void showEvent(QShowEvent* event) override
    {
        if (m_heldCaption) {
            Apply(*m_heldCaption);
            m_heldCaption.reset();
        }
        QPushButton::showEvent(event);
    }

private:
    void Apply(const QString& caption)
    {
        setText(caption);
        QString plain = caption;
        plain.remove(QLatin1Char('&'));
        setAccessibleName(plain);
    }

    // A caption given while its window's announcements are held, until the button is shown.
    std::optional<QString> m_heldCaption;
};

PushButton* buttonOf(const TButton& button) { return static_cast<PushButton*>(WidgetOf(button)); }

}

TButton::TButton(TComponent* owner)
    : TControl(owner)
{
    auto* button = new PushButton;
    AttachWindow(std::make_unique<ControlWindow>(button));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

String TButton::Caption() const
{
    return win32::FromQString(buttonOf(*this)->Caption());
}

void TButton::SetCaption(const String& caption)
{
    buttonOf(*this)->SetCaption(win32::ToQString(caption));
}

}
