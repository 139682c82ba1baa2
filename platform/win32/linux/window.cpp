#include "win32/error.h"
#include "win32/qt.h"
#include "win32/window.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace win32 {

HWND WindowHandle(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

QWidget* WindowWidget(HWND window)
{
    if (!window)
        return nullptr;
    // Only a widget that is still alive is a window; anything else is refused.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (reinterpret_cast<HWND>(widget) == window)
            return widget;
    }
    return nullptr;
}

}

BOOL SetForegroundWindow(HWND window)
{
    QWidget* widget = win32::WindowWidget(window);
    if (!widget) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    QWidget* top = widget->window();
    if (top->isMinimized())
        top->showNormal();
    top->raise();
    top->activateWindow();
    return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    QWidget* parent = win32::WindowWidget(owner);
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(text ? QString::fromUtf16(text) : QString());
    box.setWindowTitle(caption ? QString::fromUtf16(caption) : QStringLiteral("エラー"));
    switch (type & 0xF0) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (type & 0xF) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    // The classic box is at least wide enough for its caption and the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int captionWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
            1, grid->columnCount());
    }
    switch (box.exec()) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
    }
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    QWidget* widget = win32::WindowWidget(window);
    if (!widget) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const bool wasDisabled = !widget->isEnabled();
    widget->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    QWidget* widget = win32::WindowWidget(window);
    return widget && widget->isEnabled() ? TRUE : FALSE;
}
