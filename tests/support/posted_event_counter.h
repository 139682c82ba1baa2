#pragma once
// An object that counts the QEvent::User events delivered to it, to see when the posted ones
// are dispatched.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

class PostedEventCounter : public QObject {
public:
    void Post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

    int received { 0 };

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            ++received;
            return true;
        }
        return QObject::event(event);
    }
};
