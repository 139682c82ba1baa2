/*
 * Backs the button control with a Qt push button: mouse and keyboard presses both reach Click()
 * through the clicked signal, and the caption is kept in the widget alone.
 */
#include "vcl/TButton.h"

#include "qt/ControlWindow.h"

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
            // Shows the button going down and then emits clicked, so Enter takes the same path as
            // the mouse.
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QPushButton* buttonOf(const TButton& button) { return static_cast<QPushButton*>(WidgetOf(button)); }

}

TButton::TButton(TComponent* owner)
    : TControl(owner)
{
    auto* button = new PushButton;
    AttachWindow(std::make_unique<ControlWindow>(button));
    button->setAutoDefault(false);
    // With the button as context, the connection ends when the widget is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
}

String TButton::Caption() const
{
    const QString text = buttonOf(*this)->text();
    return String(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

void TButton::SetCaption(const String& caption)
{
    QPushButton* button = buttonOf(*this);
    const QString text = QString::fromUtf16(caption.data(), qsizetype(caption.size()));
    button->setText(text);
    // The accessible name goes without the mnemonic mark: "&Open" is named "Open".
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    button->setAccessibleName(plain);
}

}
