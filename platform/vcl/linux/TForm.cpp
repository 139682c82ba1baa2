#include "vcl/TForm.h"
#include "vcl/TApplication.h"

#include "linux/ControlWindow.h"
#include "linux/X11.h"

#include "win32/qt.h"
#include "win32/startup.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace vcl {

class FormWindow;

namespace {

std::optional<QPoint> CentredPlace(QSize frame);
void Centre(FormWindow* window, QSize frame, QPoint clientOffset = {});

}

class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* form)
        : m_form(form)
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAutoFillBackground(true);
    }

    void Forget() { m_form = nullptr; }

    // The font is resolved once the window is shown (or when it changes while shown), not
    // for each setting of the description on the way.
    bool fontPending { false };
    // Within Show, which does what a show asks for itself.
    bool showing { false };

    void FontChanged()
    {
        fontPending = true;
        if (isVisible())
            ApplyPendingFont();
        m_form->ApplyFont();
    }

    void ApplyPendingFont()
    {
        if (!fontPending)
            return;
        fontPending = false;
        setFont(win32::ResolveFont(m_form->m_font.Record()).font);
    }

    // Until the window is first shown, its children stay hidden (HoldShowing); then they are
    // shown, and with that announced, in the order they were made.
    bool holding { true };
    std::vector<QPointer<QWidget>> held;

    void ShowHeld()
    {
        if (!holding)
            return;
        holding = false;
        for (const QPointer<QWidget>& child : std::exchange(held, {})) {
            if (child)
                child->show();
        }
    }

    // A centred window whose frame was not known before it was shown is put right at its
    // first paint, once the frame is known; one that the window manager placed, only where the
    // manager did not centre it.
    bool placementPending { false };
    bool placedByWindowManager { false };
    QSize placedFrameSize;

protected:
    bool event(QEvent* event) override
    {
        // The toolkit has made the native window and written its own frame hints.
        if (event->type() == QEvent::WinIdChange && m_form)
            m_form->OfferFrameFunctions();
        return QWidget::event(event);
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (m_form) {
            m_form->FirstShow();
            // Shown other than by Show(), which does this once the window is on its way.
            if (!showing) {
                ShowHeld();
                ApplyPendingFont();
            }
        }
    }

    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (m_form && placementPending) {
            if (placedByWindowManager && !PlacedByWindowManagerYet())
                return;
            placementPending = false;
            if (windowState() != Qt::WindowNoState)
                return;
            if (placedByWindowManager)
                CentreWhereNotCentred();
            else if (frameGeometry().size() != placedFrameSize)
                m_form->PlaceOnScreen();
        }
    }

    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        // The window manager has placed the window, or moved it.
        if (m_form && placementPending && placedByWindowManager && event->spontaneous() && PlacedByWindowManagerYet()) {
            placementPending = false;
            if (windowState() == Qt::WindowNoState)
                CentreWhereNotCentred();
        }
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_form)
            m_form->Resized();
    }

    void closeEvent(QCloseEvent* event) override
    {
        // A disabled window takes no input, the window manager's close request included: a
        // command that disabled its window runs to its end and reports it.
        if (event->spontaneous() && !isEnabled()) {
            event->ignore();
            return;
        }
        event->accept();
        if (m_form)
            m_form->Closed();
    }

private:
    // The manager's frame around the window has its size: the manager has placed it (KWin
    // maps a new frame of 1 × 1 at the screen's corner and then places and sizes it).
    bool PlacedByWindowManagerYet() const
    {
        const std::optional<QRect> frame = FrameRectNow(this);
        return !frame || (frame->width() >= width() && frame->height() >= height());
    }

    // Asks the server rather than the toolkit, which may not have heard of the frame yet.
    void CentreWhereNotCentred()
    {
        const QRect frame = FrameRectNow(this).value_or(frameGeometry());
        if (frame.topLeft() != CentredPlace(frame.size()).value_or(frame.topLeft()))
            Centre(this, frame.size());
    }

    TForm* m_form;
};

namespace {

RECT toRect(const QRect& rect) { return { rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height() }; }

// Where a window of this outer size, frame included, is centred on the primary screen.
std::optional<QPoint> CentredPlace(QSize frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const POINT place = TForm::CenteredPosition(toRect(screen->geometry()), toRect(screen->virtualGeometry()),
        SIZE { frame.width(), frame.height() });
    return QPoint(int(place.x), int(place.y));
}

// Moves the window so that its outer size, frame included, is centred on the primary screen.
// A window that is not shown yet but exists in the window system is placed by its client
// area, which the frame will surround by clientOffset on its left and top.
void Centre(FormWindow* window, QSize frame, QPoint clientOffset)
{
    const std::optional<QPoint> place = CentredPlace(frame);
    if (!place)
        return;
    window->placedFrameSize = frame;
    window->move(*place + clientOffset);
}

// A form is a window (a frame) to assistive technology, named by its caption.
QAccessibleInterface* formAccessible(const QString&, QObject* object)
{
    auto* window = dynamic_cast<FormWindow*>(object);
    return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

}

TForm::TForm(TComponent* owner)
    : TControl(owner)
{
    PutAccessibleFactoryFirst(formAccessible);
    auto* window = new FormWindow(this);
    AttachWindow(std::make_unique<ControlWindow>(window));
    m_font.SetName(u"MS Shell Dlg 2");
    m_font.OnChange = [window] { window->FontChanged(); };
    window->FontChanged();
    SetColor(m_color);
    ApplyWindowFlags();
}

TForm::~TForm()
{
    if (auto* window = static_cast<FormWindow*>(WidgetOf(*this)))
        window->Forget();
    // The controls' widgets live inside the window; release the controls first.
    DestroyComponents();
}

String TForm::Caption() const { return win32::FromQString(WidgetOf(*this)->windowTitle()); }

void TForm::SetCaption(const String& caption) { WidgetOf(*this)->setWindowTitle(win32::ToQString(caption)); }

int TForm::ClientWidth() const { return WidgetOf(*this)->width(); }

int TForm::ClientHeight() const { return WidgetOf(*this)->height(); }

void TForm::SetClientSize(int width, int height)
{
    if (m_borderStyle == TFormBorderStyle::bsSingle)
        WidgetOf(*this)->setFixedSize(width, height);
    else
        WidgetOf(*this)->resize(width, height);
}

void TForm::MoveTo(int left, int top) { WidgetOf(*this)->move(left, top); }

void TForm::SetColor(TColor color)
{
    m_color = color;
    QPalette palette = WidgetOf(*this)->palette();
    palette.setColor(QPalette::Window, win32::ToQColor(ColorToRGB(color)));
    WidgetOf(*this)->setPalette(palette);
}

void TForm::ApplyFont()
{
    QWidget* window = WidgetOf(*this);
    QPalette palette = window->palette();
    const QColor text = win32::ToQColor(ColorToRGB(m_font.Color()));
    // The disabled group keeps the style's grey, so that a disabled window looks disabled.
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    window->setPalette(palette);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    if (style == TFormBorderStyle::bsSingle)
        WidgetOf(*this)->setFixedSize(WidgetOf(*this)->size());
    else {
        WidgetOf(*this)->setMinimumSize(0, 0);
        WidgetOf(*this)->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    OfferFrameFunctions();
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    m_borderIcons = icons;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (m_borderIcons & unsigned(TBorderIcon::biSystemMenu))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_borderIcons & unsigned(TBorderIcon::biMinimize))
        flags |= Qt::WindowMinimizeButtonHint;
    if (m_borderIcons & unsigned(TBorderIcon::biMaximize))
        flags |= Qt::WindowMaximizeButtonHint;
    WidgetOf(*this)->setWindowFlags(flags);
    OfferFrameFunctions();
}

// The frame offers what the form has: a fixed-size form no resizing, and only the buttons of
// its border icons.
void TForm::OfferFrameFunctions()
{
    win32::OfferFrameFunctions(WidgetOf(*this),
        { m_borderStyle != TFormBorderStyle::bsSingle, bool(m_borderIcons & unsigned(TBorderIcon::biSystemMenu)),
            bool(m_borderIcons & unsigned(TBorderIcon::biMinimize)), bool(m_borderIcons & unsigned(TBorderIcon::biMaximize)) });
}

HWND TForm::Handle() const { return win32::WindowHandle(WidgetOf(*this)); }

void TForm::Show()
{
    auto* window = static_cast<FormWindow*>(WidgetOf(*this));
    // Placed before the window is shown: a move while it is being shown would undo a minimised start.
    const unsigned startup = FirstShowState();
    FirstShow();
    window->showing = true;
    switch (startup) {
    case SW_SHOWMAXIMIZED:
        // A maximised or minimised start takes its font first, as before it was deferred.
        window->ApplyPendingFont();
        window->showMaximized();
        break;
    case SW_SHOWMINNOACTIVE:
        window->ApplyPendingFont();
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->showMinimized();
        break;
    default:
        window->show();
        break;
    }
    window->showing = false;
    // The window is on its way to the screen before its controls are shown and announced and
    // its font is resolved, which its first paint, after this, needs.
    FlushDisplayConnection();
    window->ShowHeld();
    window->ApplyPendingFont();
}

bool AnnouncementsHeld(const QWidget* widget)
{
    const auto* form = dynamic_cast<const FormWindow*>(widget->window());
    return form && form->holding;
}

bool HoldShowing(QWidget* child)
{
    auto* form = dynamic_cast<FormWindow*>(child->window());
    if (!form || form == child || !form->holding)
        return false;
    child->hide();
    form->held.emplace_back(child);
    return true;
}

// Not for a main window that starts maximised or minimised: the toolkit gives a window that
// exists before its show no minimised start. The first form made is the main one.
static bool StartsNormal(const TForm* form)
{
    const TForm* mainForm = Application->MainForm();
    const unsigned startup = !mainForm || mainForm == form ? Application->StartupShowWindow().value_or(SW_SHOWNORMAL)
                                                           : SW_SHOWNORMAL;
    return startup != SW_SHOWMAXIMIZED && startup != SW_SHOWMINNOACTIVE;
}

// The form's own lines are read, its kind of frame with them; the window manager is asked for
// that frame now and answers while the controls are made.
void TForm::OwnPropertiesRead()
{
    QWidget* window = WidgetOf(*this);
    if (!m_shown && m_position != TPosition::poDesigned && !window->isVisible() && StartsNormal(this))
        AskFrameExtentsEarly(window);
}

void TForm::FirstShow()
{
    if (m_shown)
        return;
    m_shown = true;
    if (m_position == TPosition::poDesigned)
        return;
    // Centred by its outer size before it is mapped, where the window manager tells its frame
    // beforehand, so that the window appears where it stays.
    auto* window = static_cast<FormWindow*>(WidgetOf(*this));
    const std::optional<QMargins> frame
        = window->isVisible() || !StartsNormal(this) ? std::nullopt : FrameExtentsBeforeMapping(window);
    if (frame)
        Centre(window, window->size().grownBy(*frame), QPoint(frame->left(), frame->top()));
    else if (!window->isVisible() && StartsNormal(this) && !window->internalWinId() && FramesToldOnlyOnceMapped()) {
        // The window manager (KWin) tells the frame only once the window is mapped, and places
        // new windows itself, centred unless its user chose otherwise: a window placed by its
        // inner size would appear off by the frame and then move. So no position is given at
        // all; the first paint puts the window right where the manager did not centre it.
        window->setAttribute(Qt::WA_Moved, false);
        window->placedByWindowManager = true;
    } else
        PlaceOnScreen();
    window->placementPending = !frame;
}

void TForm::PlaceOnScreen()
{
    auto* window = static_cast<FormWindow*>(WidgetOf(*this));
    QSize frame = window->frameGeometry().size();
    if (frame.isEmpty())
        frame = window->size();
    Centre(window, frame);
}

std::optional<std::string> EmbeddedFormDescription(const String& fileName)
{
    QFile file(QStringLiteral(":/forms/") + win32::ToQString(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

void TForm::ChainTabOrder(const std::vector<TControl*>& controls)
{
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(WidgetOf(*controls[i - 1]), WidgetOf(*controls[i]));
}

}
