#pragma once
// What an end-to-end test expects of an accessible tree (AccessibilityBus.h), as a table: one
// row an accessible, in the order a screen reader meets them.

#include "AccessibilityBus.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace e2e {

// What a reading must show of one accessible: its role and name, states it has and has not,
// the actions it offers, its size where one is expected.
struct ExpectedAccessible {
    const char* role;
    const char* name;
    QStringList states;
    QStringList notStates;
    QStringList actions;
    std::optional<QSize> size;
};

inline const QStringList usable { QStringLiteral("enabled"), QStringLiteral("sensitive"), QStringLiteral("showing") };
inline const QStringList pressable { QStringLiteral("Press") };

// Whether the accessibles directly under parent are the expected ones, in that order.
inline void expectShows(const AccessibleTree& tree, const Accessible& parent, const std::vector<ExpectedAccessible>& children)
{
    const std::vector<const Accessible*> found = tree.children(parent);
    ASSERT_EQ(found.size(), children.size()) << "under " << parent.role.toStdString() << " \"" << parent.name.toStdString()
                                             << "\":\n"
                                             << tree.printed().toStdString();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const ExpectedAccessible& expected = children[i];
        const Accessible& shown = *found[i];
        SCOPED_TRACE(std::string(expected.role) + " \"" + expected.name + "\"");
        EXPECT_EQ(shown.role, QString::fromUtf8(expected.role));
        EXPECT_EQ(shown.name, QString::fromUtf8(expected.name));
        for (const QString& state : expected.states) {
            EXPECT_TRUE(shown.has(state)) << "not " << state.toStdString();
        }
        for (const QString& state : expected.notStates) {
            EXPECT_FALSE(shown.has(state)) << state.toStdString();
        }
        for (const QString& action : expected.actions) {
            EXPECT_TRUE(shown.actions.contains(action)) << "no action " << action.toStdString();
        }
        if (expected.size) {
            EXPECT_EQ(shown.size, expected.size);
        }
    }
}

}
