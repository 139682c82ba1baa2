#pragma once
// What assistive technology sees of the programs under test: a session bus of the test's own,
// on which the desktop's accessibility bus starts (as a login session starts it), and the
// accessible trees read through it by a real AT-SPI client (e2e_accessible_tree).
//  [X] Programs started with environment() are on that bus with the toolkit's accessibility
//      on, whether or not a screen reader asked for it.
//  [X] Trees read as screen readers read them: role, name, states, actions, text.
//  [X] A button pressed through its accessible action, as a screen reader's user presses it.
//  [ ] Events (focus, name changes) as they are sent; only the state at a reading.

#include "XSession.h"

#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace e2e {

// One accessible, as one line of the client's output reads.
struct Accessible {
    int depth { 0 };
    QString role;
    QString name;
    QStringList states;
    QStringList actions;
    QString text;
    std::optional<QSize> size;

    bool has(const QString& state) const { return states.contains(state); }
};

class AccessibleTree {
public:
    explicit AccessibleTree(const QString& printed);

    const QString& printed() const { return m_printed; }
    const std::vector<Accessible>& all() const { return m_nodes; }

    // The first accessible with this role (and name, where one is given) among the
    // descendants of parent (anywhere, for none); none when there is no such accessible.
    const Accessible* find(const QString& role, const std::optional<QString>& name = std::nullopt,
        const Accessible* parent = nullptr) const;
    // The accessibles directly under parent.
    std::vector<const Accessible*> children(const Accessible& parent) const;

private:
    QString m_printed;
    std::vector<Accessible> m_nodes;
};

class AccessibilityBus {
public:
    // Starts the bus in session; it ends with the session.
    explicit AccessibilityBus(XSession& session);

    // base, with this bus as the session bus and the toolkit's accessibility on.
    QProcessEnvironment environment(QProcessEnvironment base) const;

    // The trees of the named applications, once each of them is on the bus with a window,
    // also printed under label on the standard output for the test's log; throws
    // std::runtime_error when one is not there within timeoutSeconds.
    AccessibleTree read(const QStringList& applications, const char* label, int timeoutSeconds = 10) const;
    // Presses the button named name in one of the applications through its "Press" action.
    void press(const QString& name, const QStringList& applications) const;

private:
    QByteArray client(const QStringList& arguments, int timeoutSeconds) const;

    XSession& m_session;
    QTemporaryDir m_folder;
    QString m_address;
};

}
