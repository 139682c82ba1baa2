/*
 * Keeps a control's bounds, text and enabled state in a window record, so they can be set before
 * any window exists. SetParent makes the window from that record once the parent has one; after
 * that, bounds and enabled state go to both. A control without a window class stays a rectangle in
 * its parent's client area and is repainted through the parent. Distances to the parent's right
 * and bottom edges, measured on each placement, let ParentResized move or stretch the control by
 * its anchors.
 */
#include "windows/ControlWindow.h"

#include <algorithm>

namespace vcl {

namespace {

constexpr wchar_t controlProperty[] = L"vcl.TControl";

}

ControlWindow::~ControlWindow()
{
    if (handle) {
        // Messages sent while the window is destroyed must find no control: a form's procedure
        // then passes them to DefWindowProcW instead of using the object being torn down.
        SetControlOfWindow(handle, nullptr);
        DestroyWindow(handle);
    }
    if (font)
        DeleteObject(font);
}

// The property holds an untyped pointer, so it must be cast back to the same type
// SetControlOfWindow stored; a window without the property gives null.
TControl* ControlOfWindow(HWND window)
{
    return window ? static_cast<TControl*>(GetPropW(window, controlProperty)) : nullptr;
}

void SetControlOfWindow(HWND window, TControl* control)
{
    if (control)
        SetPropW(window, controlProperty, control);
    else
        RemovePropW(window, controlProperty);
}

TControl::TControl(TComponent* owner)
    : TComponent(owner)
{
}

TControl::~TControl() = default;

void TControl::AttachWindow(std::unique_ptr<ControlWindow> window) { m_window = std::move(window); }

int TControl::Left() const { return m_window ? m_window->bounds.left : 0; }
int TControl::Top() const { return m_window ? m_window->bounds.top : 0; }
int TControl::Width() const { return m_window ? m_window->bounds.right - m_window->bounds.left : 0; }
int TControl::Height() const { return m_window ? m_window->bounds.bottom - m_window->bounds.top : 0; }

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!m_window)
        return;
    const RECT bounds { left, top, left + std::max(0, width), top + std::max(0, height) };
    if (m_window->handle) {
        m_window->bounds = bounds;
        MoveWindow(m_window->handle, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    } else if (!EqualRect(&bounds, &m_window->bounds)) {
        // A control its parent paints leaves its old place to be repainted as well as its new one.
        Invalidate();
        m_window->bounds = bounds;
        Invalidate();
    }
    RememberAnchorDistances();
}

void TControl::RememberAnchorDistances()
{
    if (!m_parent || !m_window)
        return;
    RECT client {};
    GetClientRect(HandleOf(*m_parent), &client);
    m_rightDistance = client.right - m_window->bounds.right;
    m_bottomDistance = client.bottom - m_window->bounds.bottom;
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
    RememberAnchorDistances();
}

void TControl::ParentResized(int width, int height)
{
    if (!m_window)
        return;
    RECT bounds = m_window->bounds;
    const bool left = m_anchors & unsigned(TAnchorKind::akLeft);
    const bool right = m_anchors & unsigned(TAnchorKind::akRight);
    const bool top = m_anchors & unsigned(TAnchorKind::akTop);
    const bool bottom = m_anchors & unsigned(TAnchorKind::akBottom);
    // With left 10 and right 90 in a parent 100 wide, the distance is 10. At width 150, both
    // anchors stretch right to 140, while the right anchor alone shifts the control by 50.
    if (right && left)
        bounds.right = std::max<LONG>(bounds.left, width - m_rightDistance);
    else if (right)
        OffsetRect(&bounds, width - m_rightDistance - bounds.right, 0);
    if (bottom && top)
        bounds.bottom = std::max<LONG>(bounds.top, height - m_bottomDistance);
    else if (bottom)
        OffsetRect(&bounds, 0, height - m_bottomDistance - bounds.bottom);
    // The distances kept are those from before the parent changed size.
    const int rightDistance = m_rightDistance;
    const int bottomDistance = m_bottomDistance;
    SetBounds(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    // SetBounds has just measured the distances again. Had the parent shrunk to 5, right would be
    // held at left, 10, and the new distance of -5 would misplace the edge when the parent grows
    // back.
    m_rightDistance = rightDistance;
    m_bottomDistance = bottomDistance;
}

bool TControl::Enabled() const
{
    if (!m_window)
        return false;
    return m_window->handle ? IsWindowEnabled(m_window->handle) != FALSE : m_window->enabled;
}

void TControl::SetEnabled(bool enabled)
{
    if (!m_window)
        return;
    m_window->enabled = enabled;
    if (m_window->handle)
        EnableWindow(m_window->handle, enabled);
}

void TControl::Invalidate()
{
    if (!m_window)
        return;
    if (m_window->handle)
        InvalidateRect(m_window->handle, nullptr, TRUE);
    else if (HWND parent = m_parent ? HandleOf(*m_parent) : nullptr)
        InvalidateRect(parent, &m_window->bounds, TRUE);
}

void TControl::SetParent(TControl* parent)
{
    m_parent = parent;
    HWND parentHandle = parent ? HandleOf(*parent) : nullptr;
    if (m_window && m_window->windowClass && !m_window->handle && parentHandle) {
        ControlWindow& window = *m_window;
        DWORD style = WS_CHILD | WS_VISIBLE | window.style;
        if (!window.enabled)
            style |= WS_DISABLED;
        window.handle = CreateWindowExW(0, window.windowClass, win32::Wide(window.text.c_str()), style, window.bounds.left,
            window.bounds.top, window.bounds.right - window.bounds.left, window.bounds.bottom - window.bounds.top,
            parentHandle, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window.handle) {
            SetControlOfWindow(window.handle, this);
            // A form answers WM_GETFONT with the font its record owns; the child only borrows it.
            SendMessageW(window.handle, WM_SETFONT, SendMessageW(parentHandle, WM_GETFONT, 0, 0), FALSE);
        }
    }
    RememberAnchorDistances();
}

}
