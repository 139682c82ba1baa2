#include "win32/error.h"
#include "win32/qt.h"
#include "win32/window.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace win32 {

void OfferFrameFunctions(const QWidget* window, const FrameOffer& offer)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window || !window->isWindow() || !window->internalWinId())
        return;
    static constexpr char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (!atom)
        return;
    // The flags say which fields count: the functions (1) and the decorations (2).
    enum : std::uint32_t { Resize = 2, Move = 4, Minimize = 8, Maximize = 16, Close = 32 };
    enum : std::uint32_t { Border = 2, ResizeHandles = 4, Title = 8, Menu = 16, MinimizeButton = 32, MaximizeButton = 64 };
    const struct {
        bool offered;
        std::uint32_t function;
        std::uint32_t decoration;
    } parts[] = { { offer.resize, Resize, ResizeHandles }, { offer.systemMenu, Close, Menu },
        { offer.minimize, Minimize, MinimizeButton }, { offer.maximize, Maximize, MaximizeButton } };
    std::uint32_t functions = Move;
    std::uint32_t decorations = Border | Title;
    for (const auto& part : parts) {
        if (part.offered) {
            functions |= part.function;
            decorations |= part.decoration;
        }
    }
    // Flags, functions, decorations, input mode, status.
    const std::uint32_t hints[5] = { 1 | 2, functions, decorations, 0, 0 };
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->internalWinId()), atom->atom, atom->atom, 32, 5, hints);
    std::free(atom);
}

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

HWND GetActiveWindow() { return win32::WindowHandle(QApplication::activeWindow()); }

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

// A message box's frame offers moving it and closing it, as the classic one's does.
class ClassicMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WinIdChange)
            win32::OfferFrameFunctions(this, { .resize = false, .minimize = false, .maximize = false });
        return QMessageBox::event(event);
    }
};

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
    ClassicMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(text ? win32::ToQString(text) : QString());
    box.setWindowTitle(caption ? win32::ToQString(caption) : QStringLiteral("エラー"));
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
