#include "vcl/FormDescription.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

namespace {

// Objects nested depth levels deep, each on a line of its own.
std::string nested(int depth)
{
    std::string text;
    for (int level = 1; level <= depth; ++level)
        text += "object Panel" + std::to_string(level) + ": TPanel\n";
    for (int level = 1; level <= depth; ++level)
        text += "end\n";
    return text;
}

}

// Nesting used to recurse once per level without bound: two hundred thousand levels overflowed
// the stack.
TEST(FormNesting, DeepNestingIsAReadErrorNotACrash)
{
    struct Row {
        int depth;
        bool accepted;
    };
    const Row rows[] = { { 100, true }, { 101, false }, { 200000, false } };
    for (const Row& row : rows) {
        const std::string text = nested(row.depth);
        if (row.accepted) {
            FormObject object = ParseFormDescription(text, u"Deep.dfm");
            int depth = 1;
            for (; !object.children.empty(); ++depth) {
                FormObject child = std::move(object.children.front());
                object = std::move(child);
            }
            EXPECT_EQ(depth, row.depth);
            continue;
        }
        try {
            ParseFormDescription(text, u"Deep.dfm");
            ADD_FAILURE() << row.depth << " levels were read";
        } catch (const EReadError& error) {
            EXPECT_EQ(error.Message(), u"Deep.dfm の 101 行目: オブジェクトの入れ子が深すぎます") << row.depth << " levels";
        }
    }
}
