#pragma once
// Watches for the modal message boxes a test provokes: records each one and closes it with
// its default button, so the code that opened it goes on.

#include "win32/qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <vector>

struct SeenMessageBox {
    QString text;
    QString title;
    QMessageBox::Icon icon { QMessageBox::NoIcon };
    QMessageBox::StandardButtons buttons;
    bool applicationModal { false };
};

class MessageBoxWatcher {
public:
    MessageBoxWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_seen.push_back({ box->text(), box->windowTitle(), box->icon(), box->standardButtons(),
                box->windowModality() == Qt::ApplicationModal });
            if (QAbstractButton* button = box->defaultButton())
                button->click();
            else
                box->reject();
        });
        m_timer.start();
    }

    const std::vector<SeenMessageBox>& Seen() const { return m_seen; }

private:
    QTimer m_timer;
    std::vector<SeenMessageBox> m_seen;
};

using win32::ToQString;
