/*
 * Queries and drives windows by running xdotool, xprop and xwininfo on a display and parsing what
 * they print. A Window holds just an id and a pointer to its display, which must outlive it;
 * nothing is cached, so two calls may see different states. find polls tryFind, which filters by
 * title what all returns, and both of these take a std::runtime_error from a query to mean that
 * the window has gone.
 */
#include "Window.h"

#include "XSession.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace e2e {

namespace {

QString windowArgument(unsigned long id)
{
    return QString::number(id);
}

// The value part of one line of xprop output: "NAME(TYPE) = value".
QString propertyValue(const QByteArray& xpropLine)
{
    const qsizetype equals = xpropLine.indexOf(" = ");
    // xprop prints no " = " for a property that is not set, which gives an empty string here.
    if (equals < 0)
        return {};
    return QString::fromUtf8(xpropLine.mid(equals + 3)).trimmed();
}

// The pattern is tied to the start of a line, and allows a sign because a window may reach past
// the left or top edge: "Absolute upper-left X:  -12" gives -12.
int xwininfoField(const QByteArray& text, const char* label)
{
    const QRegularExpression pattern(QStringLiteral("^\\s*%1:\\s*(-?\\d+)").arg(QString::fromLatin1(label)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(text));
    if (!match.hasMatch())
        throw std::runtime_error(std::string("xwininfo gave no \"") + label + "\"");
    return match.captured(1).toInt();
}

}

std::vector<Window> Window::all(const XDisplay& session, qint64 pid)
{
    std::vector<Window> windows;
    const ToolResult search = session.tryTool(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid) });
    // xdotool's search also fails when it matches nothing, so a failure means no windows rather
    // than an error.
    if (!search.status.succeeded())
        return windows;
    for (const QByteArray& line : search.output.split('\n')) {
        // The output ends with a line end, so the split leaves an empty last entry, which is no
        // number.
        bool isNumber = false;
        const unsigned long id = line.trimmed().toULong(&isNumber);
        if (!isNumber)
            continue;
        const Window candidate(session, id);
        try {
            if (candidate.wmState().isEmpty())
                continue;
        } catch (const std::runtime_error&) {
            continue; // gone meanwhile
        }
        windows.push_back(candidate);
    }
    return windows;
}

std::optional<Window> Window::tryFind(const XDisplay& session, qint64 pid, const QString& title)
{
    for (const Window& candidate : all(session, pid)) {
        try {
            if (!title.isEmpty() && candidate.title() != title)
                continue;
        } catch (const std::runtime_error&) {
            continue; // gone meanwhile
        }
        return candidate;
    }
    return std::nullopt;
}

Window Window::find(const XDisplay& session, qint64 pid, const QString& title, Clock::duration timeout)
{
    std::optional<Window> found;
    // The window that ended the wait is kept in found, so it need not be looked up again.
    waitUntil(timeout, [&] {
        found = tryFind(session, pid, title);
        return found.has_value();
    });
    if (!found)
        throw std::runtime_error(QStringLiteral("no window%1 of process %2 appeared on %3")
                                     .arg(title.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(title))
                                     .arg(pid)
                                     .arg(session.display())
                                     .toStdString());
    return *found;
}

QByteArray Window::property(const char* name) const
{
    return m_session->tool(QStringLiteral("xprop"),
        { QStringLiteral("-id"), windowArgument(m_id), QString::fromLatin1(name) });
}

QString Window::title() const
{
    QString value = propertyValue(property("_NET_WM_NAME"));
    // xprop puts strings in quotes: "Untitled" loses them here, while escapes inside the title
    // stay as printed. The size check keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

QRect Window::clientRect() const
{
    const QByteArray info = m_session->tool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), windowArgument(m_id) });
    // All four values come from one run of xwininfo, so position and size belong together.
    return QRect(xwininfoField(info, "Absolute upper-left X"), xwininfoField(info, "Absolute upper-left Y"),
        xwininfoField(info, "Width"), xwininfoField(info, "Height"));
}

bool Window::viewable() const
{
    const QByteArray info = m_session->tool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), windowArgument(m_id) });
    return info.contains("Map State: IsViewable");
}

std::optional<FrameExtents> Window::frameExtents() const
{
    const QStringList values = propertyValue(property("_NET_FRAME_EXTENTS")).split(u',', Qt::SkipEmptyParts);
    if (values.size() != 4)
        return std::nullopt;
    // The property lists left, right, top, bottom: "1, 1, 24, 5" means 24 pixels above the client
    // area and 5 below.
    return FrameExtents { values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
        values[3].trimmed().toInt() };
}

QRect Window::outerRect() const
{
    // Without extents the outer rectangle is the client area. With 1, 1, 24, 5 a client area of
    // 640x480 at (101, 124) grows to 642x509 at (100, 100).
    const FrameExtents frame = frameExtents().value_or(FrameExtents {});
    return clientRect().adjusted(-frame.left, -frame.top, frame.right, frame.bottom);
}

QStringList Window::netWmState() const
{
    QStringList atoms;
    for (const QString& atom : propertyValue(property("_NET_WM_STATE")).split(u',', Qt::SkipEmptyParts))
        atoms.append(atom.trimmed());
    return atoms;
}

QString Window::wmState() const
{
    // xprop prints WM_STATE over several lines and without " = ", so propertyValue cannot read it.
    const QRegularExpression pattern(QStringLiteral("window state:\\s*(\\w+)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(property("WM_STATE")));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool Window::active() const
{
    const QByteArray root = m_session->tool(QStringLiteral("xprop"),
        { QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW") });
    const QRegularExpression pattern(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(root));
    // xprop prints the id in hexadecimal, and 0x0 when no window is active, which matches no real
    // window.
    return match.hasMatch() && match.captured(1).toULong(nullptr, 16) == m_id;
}

void Window::click(QPoint clientPosition) const
{
    m_session->click(toScreen(clientPosition));
}

QImage Window::clientImage(const QImage& screenshot) const
{
    // The rectangle is the window's present one, so the window must not have moved or changed size
    // since the screenshot was taken.
    return screenshot.copy(clientRect());
}

void Window::requestClose() const
{
    // The key press goes to whichever window has the focus, so this one is activated first, and
    // --sync waits until it is.
    m_session->tool(QStringLiteral("xdotool"),
        { QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowArgument(m_id) });
    m_session->tool(QStringLiteral("xdotool"),
        { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4") });
}

std::vector<unsigned long> stackingOrder(const XDisplay& display)
{
    const QByteArray root = display.tool(QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    std::vector<unsigned long> order;
    const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    // Where the property is missing there is no '=', the whole line is searched, and without an id
    // in it the list stays empty.
    for (const QRegularExpressionMatch& match : id.globalMatch(QString::fromLatin1(root.mid(root.indexOf('=')))))
        order.push_back(match.captured().toULong(nullptr, 16));
    return order;
}

bool stackedAbove(const XDisplay& display, const Window& a, const Window& b)
{
    const std::vector<unsigned long> order = stackingOrder(display);
    // A window that is not listed gets the index one past the end. Without the size checks an
    // unlisted a would count as above every listed window. With the order 0x10, 0x20, window 0x20
    // is at 1 and so above 0x10 at 0.
    const auto at = [&](const Window& w) { return std::find(order.begin(), order.end(), w.id()) - order.begin(); };
    const std::ptrdiff_t size = std::ptrdiff_t(order.size());
    return at(a) < size && at(b) < size && at(a) > at(b);
}

}
