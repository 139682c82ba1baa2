/*
 * Runs a private session bus and reads accessible trees through a separate client program. The
 * constructor starts the daemon and then wakes the accessibility bus, so programs under test
 * should be started after it, with the variables from environment(). Readings and presses both go
 * through client(), which turns a failed or stuck run into an exception. The printed text is
 * parsed into a flat list in print order, where depth alone tells who is under whom; find() and
 * children() depend on that order.
 */
#include "AccessibilityBus.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <iostream>
#include <stdexcept>

namespace e2e {

AccessibleTree::AccessibleTree(const QString& printed)
    : m_printed(printed)
{
    // The name is matched greedily, so quotes inside it are kept. A row of two spaces and then
    // push button "OK" [enabled,showing] actions: Press size: 80x25 gives depth 1, role push
    // button, name OK, two states, one action and that size.
    const QRegularExpression line(
        QStringLiteral(R"line(^( *)(.+?) "(.*)" \[([^\]]*)\](?: text: "(.*?)")?(?: actions: (\S*))?(?: size: (\d+)x(\d+))?$)line"));
    for (const QString& row : printed.split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(row);
        // Skipping such a row would quietly put its children under the wrong parent.
        if (!match.hasMatch())
            throw std::runtime_error("the accessible tree has a line it cannot read: " + row.toStdString());
        Accessible node;
        node.depth = int(match.capturedLength(1) / 2);
        node.role = match.captured(2);
        node.name = match.captured(3);
        node.states = match.captured(4).split(u',', Qt::SkipEmptyParts);
        node.text = match.captured(5);
        node.actions = match.captured(6).split(u',', Qt::SkipEmptyParts);
        // Without a size in the row, size stays unset, which differs from a size of 0x0.
        if (match.hasCaptured(7))
            node.size = QSize(match.captured(7).toInt(), match.captured(8).toInt());
        m_nodes.push_back(node);
    }
}

// No name accepts any name, while an empty one matches just the unnamed. The parent must point
// into this very tree, because its index comes from pointer subtraction.
const Accessible* AccessibleTree::find(const QString& role, const std::optional<QString>& name, const Accessible* parent) const
{
    std::size_t first = 0;
    std::size_t end = m_nodes.size();
    if (parent) {
        first = std::size_t(parent - m_nodes.data()) + 1;
        // Descendants follow their parent without a gap, up to the first node that is no deeper.
        // For depths 0, 1, 2, 1 and the parent at index 1, the search covers index 2 alone.
        for (end = first; end < m_nodes.size() && m_nodes[end].depth > parent->depth; ++end) { }
    }
    for (std::size_t i = first; i < end; ++i)
        if (m_nodes[i].role == role && (!name || m_nodes[i].name == *name))
            return &m_nodes[i];
    return nullptr;
}

std::vector<const Accessible*> AccessibleTree::children(const Accessible& parent) const
{
    std::vector<const Accessible*> found;
    // Walks the same run of descendants but keeps those one level down: for depths 0, 1, 2, 1 and
    // the parent at index 0, indexes 1 and 3.
    for (std::size_t i = std::size_t(&parent - m_nodes.data()) + 1; i < m_nodes.size() && m_nodes[i].depth > parent.depth; ++i)
        if (m_nodes[i].depth == parent.depth + 1)
            found.push_back(&m_nodes[i]);
    return found;
}

AccessibilityBus::AccessibilityBus(XSession& session)
    : m_session(session)
{
    if (!m_folder.isValid())
        throw std::runtime_error("cannot make a folder for the session bus");
    const QString socket = m_folder.filePath(QStringLiteral("bus"));
    // Has to be set before environment() is called below, which hands it on.
    m_address = QStringLiteral("unix:path=") + socket;
    // Started on the display, so that the accessibility bus it starts on demand announces
    // itself there too (a property of the root window), as in a desktop session.
    const ChildProcess& daemon = session.launch(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=") + m_address });
    // The wait also ends when the daemon dies, so a failed start is reported at once; --nofork
    // keeps the daemon itself as the child being watched.
    if (!waitUntil(10s, [&] { return QFileInfo::exists(socket) || !daemon.running(); }) || !daemon.running())
        throw std::runtime_error("dbus-daemon did not start: " + daemon.standardError().toStdString());
    // The toolkit looks for the accessibility bus when a program starts and takes it once it
    // is there; it is started first, so that every program finds it at its start.
    QProcess ask;
    ask.setProcessEnvironment(environment(session.environment()));
    ask.start(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress") });
    // With --print-reply the tool waits for the answer, so exit code 0 means that the
    // accessibility bus has given its address.
    if (!ask.waitForFinished(10000) || ask.exitStatus() != QProcess::NormalExit || ask.exitCode() != 0)
        throw std::runtime_error("the accessibility bus did not start: " + ask.readAllStandardError().toStdString());
}

QProcessEnvironment AccessibilityBus::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // An inherited address would lead programs to another accessibility bus, past this session
    // bus.
    base.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // As when a screen reader runs: the toolkit asks the bus for that, and nothing here says so.
    base.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return base;
}

QByteArray AccessibilityBus::client(const QStringList& arguments, int timeoutSeconds) const
{
    QProcess process;
    process.setProcessEnvironment(environment(m_session.environment()));
    process.start(QStringLiteral(E2E_ACCESSIBLE_TREE), QStringList { QStringLiteral("--timeout"), QString::number(timeoutSeconds) } + arguments);
    // The client gets 20 seconds beyond its own limit, so it can report a timeout itself: 10
    // seconds there make 30000 ms here.
    if (!process.waitForFinished((timeoutSeconds + 20) * 1000)) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error("the accessibility client did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("the accessibility client failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

AccessibleTree AccessibilityBus::read(const QStringList& applications, const char* label, int timeoutSeconds) const
{
    const QByteArray printed = client(applications, timeoutSeconds);
    // Printed before parsing, so the log holds the tree even when a line of it cannot be read.
    std::cout << "--- " << label << '\n' << printed.toStdString() << std::flush;
    return AccessibleTree(QString::fromUtf8(printed));
}

void AccessibilityBus::press(const QString& name, const QStringList& applications) const
{
    // The output is dropped; a press that fails shows as the exception from client().
    client(QStringList { QStringLiteral("--press"), name } + applications, 10);
}

}
