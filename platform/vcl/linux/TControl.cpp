/*
 * Puts a control's geometry, state and repainting onto its widget; without a widget the geometry
 * reads as zero and the control as disabled. Anchoring rests on the distances to the parent's
 * right and bottom edges, which are stored when bounds, anchors or parent are set and applied when
 * the parent is resized.
 */
#include "vcl/TControl.h"

#include "linux/ControlWindow.h"

#include <algorithm>

namespace vcl {

TControl::TControl(TComponent* owner)
    : TComponent(owner)
{
}

TControl::~TControl() = default;

void TControl::AttachWindow(std::unique_ptr<ControlWindow> window) { m_window = std::move(window); }

namespace {

QRect geometryOf(const TControl& control)
{
    const QWidget* widget = WidgetOf(control);
    return widget ? widget->geometry() : QRect();
}

}

int TControl::Left() const { return geometryOf(*this).x(); }
int TControl::Top() const { return geometryOf(*this).y(); }
int TControl::Width() const { return geometryOf(*this).width(); }
int TControl::Height() const { return geometryOf(*this).height(); }

void TControl::SetBounds(int left, int top, int width, int height)
{
    QWidget* widget = WidgetOf(*this);
    if (!widget)
        return;
    const QRect bounds(left, top, std::max(0, width), std::max(0, height));
    if (widget->geometry() != bounds)
        widget->setGeometry(bounds);
    // Taken anew even where the geometry was already right, since the parent's size may have
    // changed since.
    RememberAnchorDistances();
}

// In a parent 400 wide, a control at 300 with width 80 has a right distance of 20.
void TControl::RememberAnchorDistances()
{
    const QWidget* widget = WidgetOf(*this);
    if (!m_parent || !widget)
        return;
    const QWidget* parent = WidgetOf(*m_parent);
    m_rightDistance = parent->width() - (widget->x() + widget->width());
    m_bottomDistance = parent->height() - (widget->y() + widget->height());
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
    RememberAnchorDistances();
}

// Takes the parent's new size. If it grows from 400 to 500, a control at 300 with width 80 and
// right distance 20 widens to 180 when anchored left and right, or moves to 400 when anchored
// right only. The distances are not stored again here, so a control squeezed to zero width gets
// its size back when the parent grows.
void TControl::ParentResized(int width, int height)
{
    QWidget* widget = WidgetOf(*this);
    if (!widget)
        return;
    QRect bounds = widget->geometry();
    const bool left = m_anchors & unsigned(TAnchorKind::akLeft);
    const bool right = m_anchors & unsigned(TAnchorKind::akRight);
    const bool top = m_anchors & unsigned(TAnchorKind::akTop);
    const bool bottom = m_anchors & unsigned(TAnchorKind::akBottom);
    if (right && left)
        bounds.setWidth(std::max(0, width - m_rightDistance - bounds.x()));
    else if (right)
        bounds.moveLeft(width - m_rightDistance - bounds.width());
    if (bottom && top)
        bounds.setHeight(std::max(0, height - m_bottomDistance - bounds.y()));
    else if (bottom)
        bounds.moveTop(height - m_bottomDistance - bounds.height());
    widget->setGeometry(bounds);
}

bool TControl::Enabled() const
{
    const QWidget* widget = WidgetOf(*this);
    return widget && widget->isEnabled();
}

void TControl::SetEnabled(bool enabled)
{
    if (QWidget* widget = WidgetOf(*this))
        widget->setEnabled(enabled);
}

void TControl::Invalidate()
{
    if (QWidget* widget = WidgetOf(*this))
        widget->update();
}

void TControl::SetParent(TControl* parent)
{
    m_parent = parent;
    QWidget* widget = WidgetOf(*this);
    if (widget && parent) {
        widget->setParent(WidgetOf(*parent));
        // Its size is the description's, never the toolkit's size hint: sized already, the
        // widget is not measured on showing, which would resolve its font there and then.
        widget->resize(widget->size());
        // Qt hides a widget whose parent changes, so it has to be shown again, now or by the form
        // later.
        if (!HoldShowing(widget))
            widget->show();
    }
    // Only now is the widget inside its new parent, whose size the distances are measured against.
    RememberAnchorDistances();
}

}
