// The interpreter's reading of a line: substitution, redirection, words.

#include "cmd/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks how the interpreter reads one line of a script, calling the parsing functions directly
// with no process started. Each test gives literal lines to one function and compares the whole
// result, so a stray blank or a lost quote fails too. The tables run to their end, as EXPECT does
// not stop a test, and a failing case is named through Utf8, which turns each UTF-16 unit outside
// ASCII into a question mark and so serves messages only.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

TEST(CommandLine, ExpandsParametersThePercentSignAndVariables)
{
    setenv("BATCHCMD_TEST_VALUE", "v a l", 1);
    // A value inherited from the environment of the test run would break the case that expects
    // nothing between the brackets.
    unsetenv("BATCHCMD_TEST_UNSET");
    const std::vector<std::u16string> parameters { u"\"/x y/run.bat\"", u"one", u"two" };
    const struct {
        std::u16string line;
        std::u16string expanded;
    } cases[] = {
        { u"DEL %0", u"DEL \"/x y/run.bat\"" },
        { u"%1%2 %3 %9", u"onetwo  " },
        { u"100%% %%1", u"100% %1" },
        { u"[%BATCHCMD_TEST_VALUE%]", u"[v a l]" },
        { u"[%BATCHCMD_TEST_UNSET%]", u"[]" },
        { u"50% off", u"50 off" },
        { u"trailing %", u"trailing " },
    };
    // A missing parameter expands to nothing while the blanks around it stay: %3 and %9 leave two
    // spaces after "onetwo". What a doubled percent sign yields is not read again, so %%1 ends as
    // %1 and not as "one".
    for (const auto& c : cases)
        EXPECT_EQ(cmd::ExpandParameters(c.line, parameters), c.expanded) << Utf8(c.line);
}

// A space or a semicolon calls for quotes; an empty parameter stays empty and does not become a
// pair of quotes.
TEST(CommandLine, QuotesParametersThatHoldSeparators)
{
    EXPECT_EQ(cmd::QuoteParameter(u"/plain/path.bat"), u"/plain/path.bat");
    EXPECT_EQ(cmd::QuoteParameter(u"/my dir/Testbat.BAT"), u"\"/my dir/Testbat.BAT\"");
    EXPECT_EQ(cmd::QuoteParameter(u"a;b"), u"\"a;b\"");
    EXPECT_EQ(cmd::QuoteParameter(u""), u"");
}

TEST(CommandLine, SplitsRedirectionsTheClassicWay)
{
    struct Target {
        int fd;
        bool append;
        std::u16string target;
        bool operator==(const Target&) const = default;
    };
    const struct {
        std::u16string line;
        std::u16string command;
        std::vector<Target> targets;
    } cases[] = {
        { u"DIR>/a/TestDir.TXT", u"DIR", { { 1, false, u"/a/TestDir.TXT" } } },
        { u"DIR>\"/a b/TestDir.TXT\"", u"DIR", { { 1, false, u"/a b/TestDir.TXT" } } },
        { u"DIR>\"/a&b (1)/100%/x.TXT\"", u"DIR", { { 1, false, u"/a&b (1)/100%/x.TXT" } } },
        { u"DIR >> \"/a b/x.txt\"  ", u"DIR", { { 1, true, u"/a b/x.txt" } } },
        { u"DIR>/a b/TestDir.TXT", u"DIR b/TestDir.TXT", { { 1, false, u"/a" } } },
        { u"prog 2>err.txt", u"prog", { { 2, false, u"err.txt" } } },
        { u"prog 1>out.txt x", u"prog  x", { { 1, false, u"out.txt" } } },
        { u"prog a2>out.txt", u"prog a2", { { 1, false, u"out.txt" } } },
        { u"prog \"a>b\" c", u"prog \"a>b\" c", {} },
        { u"DIR>a>b", u"DIR", { { 1, false, u"a" }, { 1, false, u"b" } } },
        { u"DIR>a >>b 2>c", u"DIR", { { 1, false, u"a" }, { 1, true, u"b" }, { 2, false, u"c" } } },
        { u"DIR>", u"DIR", { { 1, false, u"" } } },
        { u"DIR>>", u"DIR", { { 1, true, u"" } } },
        { u"  DIR  ", u"DIR", {} },
    };
    // A digit names the descriptor only when it stands alone before the arrow: "a2>out.txt" keeps
    // a2 in the command and redirects 1. An unquoted target ends at a blank, and the rest goes
    // back to the command. An arrow with no target is still reported, with an empty name.
    for (const auto& c : cases) {
        const cmd::SplitLine split = cmd::SplitRedirection(c.line);
        EXPECT_EQ(split.command, c.command) << Utf8(c.line);
        std::vector<Target> targets;
        for (const cmd::Redirection& redirection : split.redirections)
            targets.push_back({ redirection.fd, redirection.append, redirection.target });
        EXPECT_TRUE(targets == c.targets) << Utf8(c.line);
    }
}

TEST(CommandLine, SplitsWordsWithQuotesGrouping)
{
    EXPECT_EQ(cmd::SplitWords(u"  DEL \"a b.txt\"\tc.txt "), (std::vector<std::u16string> { u"DEL", u"a b.txt", u"c.txt" }));
    // Quotes inside a word join its parts, and an empty pair still makes a word.
    EXPECT_EQ(cmd::SplitWords(u"x\"y z\"w \"\""), (std::vector<std::u16string> { u"xy zw", u"" }));
    EXPECT_EQ(cmd::SplitWords(u"\"unclosed quote"), std::vector<std::u16string> { u"unclosed quote" });
    EXPECT_TRUE(cmd::SplitWords(u" \t ").empty());
}

TEST(CommandLine, KnowsDriveLetters)
{
    for (std::u16string path : { u"D:\\", u"c:\\x", u"Z:", u"\"D:\\a b\"" })
        EXPECT_TRUE(cmd::HasDriveLetter(path)) << Utf8(path);
    // The letter must come first, after an opening quote at most, so a drive further along a path
    // does not count.
    for (std::u16string path : { u"/tmp/D:", u"1:", u"", u"sub", u"::" })
        EXPECT_FALSE(cmd::HasDriveLetter(path)) << Utf8(path);
}

}
