#pragma once
// What is in front as the user sees it: the window manager's stacking order of the managed
// windows (stackingOrder in Window.h), the active window and the keyboard focus, and a box
// that the keyboard closes.

#include "Deadline.h"
#include "Form.h"
#include "Ink.h"
#include "Window.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace e2e {

// Whether the window is the topmost of all.
inline bool inFront(const XDisplay& session, const Window& window)
{
    const std::vector<unsigned long> order = stackingOrder(session);
    return !order.empty() && order.back() == window.id();
}

// A box owned by owner comes in front, active, with the keyboard focus; Return pressed as the
// user presses it (to whatever has the focus) closes it. Shown is called just before the key.
inline void expectBoxInFrontClosedByReturn(const XDisplay& session, const Window& box, const Window& owner,
    const std::function<void()>& shown)
{
    const QByteArray transientFor
        = session.tool(QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(box.id()), QStringLiteral("WM_TRANSIENT_FOR") });
    EXPECT_TRUE(transientFor.contains(QStringLiteral("0x%1").arg(owner.id(), 0, 16).toLatin1())) << transientFor.toStdString();
    EXPECT_TRUE(waitUntil(5s, [&] { return box.active(); })) << "the box is not the active window";
    EXPECT_TRUE(inFront(session, box)) << "the box is not in front";
    EXPECT_TRUE(waitUntil(5s, [&] {
        return session.tryTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }).output.trimmed().toULong() == box.id();
    })) << "the keyboard focus is not in the box";
    shown();
    session.tool(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil(10s, [&] {
        try {
            return !box.viewable();
        } catch (const std::runtime_error&) {
            return true; // destroyed
        }
    })) << "Return did not reach the box";
}

// Whether Quillmark's picture area, in its client image, holds nothing: no key pressed one of
// its buttons.
inline bool quillmarkUntouched(const QImage& client)
{
    const Form& form = quillmarkForm();
    return findInk(client, QRect(QPoint(0, 0), form.clientSize()),
        { form.bounds(QStringLiteral("Button1")).adjusted(-2, -2, 2, 2), form.bounds(QStringLiteral("Button2")).adjusted(-2, -2, 2, 2) })
        .empty();
}

}
