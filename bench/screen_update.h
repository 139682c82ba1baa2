#pragma once
// When a widget's new pixels reach the screen: the end of the toolkit's handling of the
// top-level window's expose or update request in which the widget painted. That handling
// paints every dirty widget of the window and then hands the window's backing store to the
// screen, so its end is the moment the pixels are there.

#include "stamp.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>

class ScreenUpdateWatcher : public QObject {
public:
    // The widget must be shown, so that its window has a handle.
    explicit ScreenUpdateWatcher(QWidget* widget, QObject* parent = nullptr)
        : QObject(parent)
        , m_widget(widget)
        , m_window(widget->window())
        , m_handle(widget->window()->windowHandle())
    {
        m_widget->installEventFilter(this);
        if (m_window != m_widget)
            m_window->installEventFilter(this);
        if (m_handle)
            m_handle->installEventFilter(this);
    }

    // Forgets what it saw, so that the next paint of the widget counts.
    void Rearm() { m_shownAt = 0; }
    // CLOCK_MONOTONIC nanoseconds, or 0 while the widget has not reached the screen since Rearm.
    std::int64_t ShownAt() const { return m_shownAt; }
    int Updates() const { return m_updates; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_painted = true;
            return false;
        }
        const bool byWindow = watched == m_window || (m_handle && watched == m_handle.data());
        const bool sync = event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose;
        if (!byWindow || !sync || m_inside)
            return false;
        m_inside = true;
        m_painted = false;
        watched->event(event);
        m_inside = false;
        if (m_painted) {
            ++m_updates;
            if (!m_shownAt)
                m_shownAt = MonotonicNanoseconds();
        }
        m_painted = false;
        return true;
    }

private:
    QPointer<QWidget> m_widget;
    QWidget* m_window;
    QPointer<QWindow> m_handle;
    bool m_painted { false };
    bool m_inside { false };
    std::int64_t m_shownAt { 0 };
    int m_updates { 0 };
};
