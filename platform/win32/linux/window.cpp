#include "win32/error.h"
#include "win32/qt.h"
#include "win32/window.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

namespace {

// The room a title bar takes besides its caption. A bar centres the caption between the
// window's icon on one side and up to three buttons on the other, each about as wide as the bar
// is high, so six bar heights leave the caption whole whatever the decoration. The bar is the
// one the platform draws around the owner (a window manager's frame, or the toolkit's own
// decoration on Wayland), which the box gets too; 120 pixels at the least, the classic
// allowance, also where no frame is known.
int TitleBarAllowance(QWidget* owner)
{
    const QWindow* window = owner ? owner->window()->windowHandle() : nullptr;
    const int bar = window ? window->frameMargins().top() : 0;
    return std::max(120, 6 * bar);
}

}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if ((type & ~MB_ICONSTOP) != MB_OK) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    QWidget* parent = win32::WindowWidget(owner);
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(text ? QString::fromUtf16(text) : QString());
    box.setWindowTitle(caption ? QString::fromUtf16(caption) : QStringLiteral("エラー"));
    box.setIcon(type & MB_ICONSTOP ? QMessageBox::Critical : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // The box is at least wide enough for its caption and the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int captionWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + TitleBarAllowance(parent);
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
            1, grid->columnCount());
    }
    box.exec();
    return IDOK;
}
