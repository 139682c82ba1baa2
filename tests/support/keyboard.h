#pragma once
// Keyboard use of a window as a user has it: the window active and focused, keys pressed on
// whatever has the focus, and message boxes answered with Enter.

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// Runs the event loop until condition holds or timeoutMs pass; says whether it held.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(5);
    }
    return true;
}

inline bool ActivateWindow(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// A key pressed and released on the widget with the keyboard focus.
inline void PressKey(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QTest::keyClick(target, key);
}

inline QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

struct AnsweredMessageBox {
    QString text;
    QMessageBox::Icon icon { QMessageBox::NoIcon };
    bool closedByEnter { false };
};

// Answers every message box that opens with Enter on its focused button. A box that Enter does
// not close is closed after a few seconds by other means and noted as such, so a test fails
// rather than hangs.
class EnterAnswersMessageBoxes {
public:
    EnterAnswersMessageBoxes()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (box != m_current) {
                m_current = box;
                m_attempts = 0;
                m_answered.push_back({ box->text(), box->icon(), true });
            }
            if (++m_attempts > 150) {
                m_answered.back().closedByEnter = false;
                box->reject();
                return;
            }
            if (QApplication::activeWindow() != box)
                return;
            QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focused, Qt::Key_Return);
        });
        m_timer.start();
    }

    const std::vector<AnsweredMessageBox>& Answered() const { return m_answered; }

private:
    QTimer m_timer;
    // Null again once the box is gone, so a new box at the same address counts as new.
    QPointer<QMessageBox> m_current;
    int m_attempts { 0 };
    std::vector<AnsweredMessageBox> m_answered;
};
