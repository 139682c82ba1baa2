#pragma once
// The window manager's stacking order of the managed windows, bottom first, as the X tools
// read it off the root window.

#include "Window.h"
#include "XSession.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace e2e {

inline std::vector<unsigned long> stackingOrder(const XDisplay& session)
{
    const QByteArray root = session.tool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    std::vector<unsigned long> order;
    const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch& match : id.globalMatch(QString::fromLatin1(root.mid(root.indexOf('=')))))
        order.push_back(match.captured().toULong(nullptr, 16));
    return order;
}

// Whether window a is stacked above window b.
inline bool above(const XDisplay& session, const Window& a, const Window& b)
{
    const std::vector<unsigned long> order = stackingOrder(session);
    const auto positionOf = [&](const Window& w) { return std::find(order.begin(), order.end(), w.id()) - order.begin(); };
    return positionOf(a) < std::ptrdiff_t(order.size()) && positionOf(b) < std::ptrdiff_t(order.size()) && positionOf(a) > positionOf(b);
}

// Whether the window is the topmost of all.
inline bool inFront(const XDisplay& session, const Window& window)
{
    const std::vector<unsigned long> order = stackingOrder(session);
    return !order.empty() && order.back() == window.id();
}

}
