/*
 * Checks conversion between UTF-16 and named code sets, and the choice of the ANSI code set from
 * the user's locale. A parameterised table covers encoding with best fit and a default character,
 * and decodes the bytes again wherever the text is expected to fit exactly. The locale tests set
 * environment variables and expect the next call to follow them, while the program's own locale
 * stays untouched.
 */
#include "win32/codepage.h"
#include "win32/error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct ToCodeSetCase {
    // Also becomes part of the test's name, so it must stay unique once everything but letters and
    // digits has turned into underscores.
    const char* name;
    std::u16string text;
    const char* codeSet;
    std::string bytes;
    // True only if the bytes decode to the same text. A backslash in SHIFT_JIS comes out as the
    // same byte, yet does not fit, because that byte reads back as a yen sign.
    bool fitsExactly;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of the
// struct. Failures then show the name of the case instead of a dump of its bytes.
void PrintTo(const ToCodeSetCase& c, std::ostream* os) { *os << c.name; }

// A character without an equal goes to its best fit, which may be longer (the euro sign becomes
// "EUR"), and otherwise to a question mark. The mark stands for a whole character: an emoji of two
// UTF-16 units gives one. The circled digit shows that SHIFT_JIS and CP932 are different sets,
// since only the second has it.
const ToCodeSetCase toCodeSetCases[] = {
    { "ascii utf8", u"CD D:\\ ~", "UTF-8", "CD D:\\ ~", true },
    { "japanese utf8", u"談話室", "UTF-8", "\xE8\xAB\x87\xE8\xA9\xB1\xE5\xAE\xA4", true },
    { "astral utf8", u"a😀b", "UTF-8", "a\xF0\x9F\x98\x80" "b", true },
    { "lone surrogate utf8", u"a\xDCE9" "b", "UTF-8", "a?b", false },
    { "lone high surrogate at end", u"ab\xD83D", "UTF-8", "ab?", false },
    { "japanese shift-jis", u"談話室", "SHIFT_JIS", "\x92\x6B\x98\x62\x8E\xBA", true },
    { "best fit accent", u"Café", "SHIFT_JIS", "Cafe", false },
    { "best fit euro", u"5€", "SHIFT_JIS", "5EUR", false },
    { "best fit circled digit", u"①", "SHIFT_JIS", "(1)", false },
    { "circled digit in cp932", u"①", "CP932", "\x87\x40", true },
    { "no fit becomes default", u"x髙y", "SHIFT_JIS", "x?y", false },
    { "astral no fit is one default", u"a😀b", "SHIFT_JIS", "a?b", false },
    { "one bad character leaves the rest", u"談😀話", "EUC-JP", "\xC3\xCC?\xCF\xC3", false },
    { "question mark itself", u"?", "SHIFT_JIS", "?", true },
    { "cp932 keeps backslash and tilde", u"D:\\~", "CP932", "D:\\~", true },
    { "shift-jis backslash does not read back", u"\\", "SHIFT_JIS", "\\", false },
    { "empty", u"", "SHIFT_JIS", "", true },
};

class ToCodeSetTable : public testing::TestWithParam<ToCodeSetCase> { };

TEST_P(ToCodeSetTable, ConvertsWithBestFitAndDefault)
{
    const ToCodeSetCase& c = GetParam();
    std::optional<std::string> bytes = win32::ToCodeSet(c.text, c.codeSet);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.bytes);
    EXPECT_EQ(win32::FitsCodeSetExactly(c.text, c.codeSet), c.fitsExactly);
    // With best fit or a default the original text is lost, so only exact cases can make the way
    // back.
    if (c.fitsExactly) {
        EXPECT_EQ(win32::FromCodeSet(*bytes, c.codeSet), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePage, ToCodeSetTable, testing::ValuesIn(toCodeSetCases),
    [](const testing::TestParamInfo<ToCodeSetCase>& info) {
        std::string name = info.param.name;
        // Names of parameterised tests may not contain spaces or punctuation, so "best fit euro"
        // becomes "best_fit_euro".
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(CodePage, InvalidBytesDecodeToReplacementAndTheRestStillConverts)
{
    struct Case {
        std::string bytes;
        const char* codeSet;
        std::u16string text;
    };
    // The incomplete UTF-8 sequence gives one replacement for each of its two bytes, and the lone
    // SHIFT_JIS lead byte at the end gives one. A NUL is ordinary text, which is why that row
    // states its length. The last two rows decode the same two bytes differently under SHIFT_JIS
    // and CP932.
    const Case cases[] = {
        { "a\xFF" "b", "UTF-8", u"a\uFFFDb" },
        { "\xE8\xAB", "UTF-8", u"\uFFFD\uFFFD" },
        { std::string("a\0b", 3), "UTF-8", std::u16string(u"a\0b", 3) },
        { "\x92\x6B\x92", "SHIFT_JIS", u"談\uFFFD" },
        { "\x5C\x7E", "SHIFT_JIS", u"¥‾" },
        { "\x5C\x7E", "CP932", u"\\~" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(win32::FromCodeSet(c.bytes, c.codeSet), c.text) << c.codeSet;
}

TEST(CodePage, UnknownCodeSetIsNoConversion)
{
    // The result has no value at all, unlike the conversion of an empty text, which gives an empty
    // string.
    EXPECT_FALSE(win32::ToCodeSet(u"a", "NO-SUCH-CODE-SET"));
    EXPECT_FALSE(win32::FromCodeSet("a", "NO-SUCH-CODE-SET"));
    EXPECT_FALSE(win32::FitsCodeSetExactly(u"a", "NO-SUCH-CODE-SET"));
}

// Switches the user's locale through the environment, as a program started in it sees it.
class UserLocale : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "LC_ALL", "LC_CTYPE", "LANG" }) {
            const char* value = std::getenv(name);
            // The value is copied before the variable is removed, and an unset variable is kept
            // apart from an empty one so that TearDown can restore either state.
            m_saved.push_back({ name, value ? std::optional<std::string>(value) : std::nullopt });
            unsetenv(name);
        }
        // With a null argument setlocale only reports the current locale. The result is copied
        // because a later call may overwrite it.
        m_globalCtype = std::setlocale(LC_CTYPE, nullptr);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), m_globalCtype) << "the program's own locale must stay as it was";
    }
    static bool LocaleInstalled(const char* name)
    {
        locale_t probe = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
        if (probe)
            freelocale(probe);
        return probe != nullptr;
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
    std::string m_globalCtype;
};

TEST_F(UserLocale, PlainAndUtf8LocalesAreUtf8)
{
    // SetUp has removed all three variables, so this is the result with no locale chosen.
    EXPECT_EQ(win32::AnsiCodeSet(), "UTF-8");
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(win32::AnsiCodeSet(), "UTF-8");
    setenv("LC_ALL", "POSIX", 1);
    EXPECT_EQ(win32::AnsiCodeSet(), "UTF-8");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(win32::AnsiCodeSet(), "UTF-8");
    EXPECT_EQ(win32::ToAnsi(u"談話室"), "\xE8\xAB\x87\xE8\xA9\xB1\xE5\xAE\xA4");
    // A lone surrogate has no UTF-8 form, so even this code set cannot hold every string.
    EXPECT_FALSE(win32::FitsAnsiExactly(u"a\xDC80"));
}

TEST_F(UserLocale, CtypeDecidesOverOtherCategories)
{
    if (!LocaleInstalled("ja_JP.EUC-JP"))
        GTEST_SKIP() << "locale ja_JP.EUC-JP not generated (localedef -i ja_JP -f EUC-JP ja_JP.EUC-JP)";
    // LANG and LC_CTYPE disagree on purpose: the more specific LC_CTYPE must win.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_CTYPE", "ja_JP.EUC-JP", 1);
    EXPECT_EQ(win32::AnsiCodeSet(), "EUC-JP");
    EXPECT_EQ(win32::ToAnsi(u"談話室"), "\xC3\xCC\xCF\xC3\xBC\xBC");
    EXPECT_EQ(win32::FromAnsi("\xC3\xCC\xCF\xC3\xBC\xBC"), u"談話室");
}

TEST_F(UserLocale, ShiftJisLocaleUsesTheJapaneseCodePage)
{
    if (!LocaleInstalled("ja_JP.SJIS"))
        GTEST_SKIP() << "locale ja_JP.SJIS not generated (localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS)";
    setenv("LC_ALL", "ja_JP.SJIS", 1);
    // The locale's own set is replaced by CP932, in which backslash and tilde read back as
    // themselves; the line below contains both and must survive the round trip.
    EXPECT_EQ(win32::AnsiCodeSet(), "CP932");
    const std::u16string line = u"DIR>/home/談話室/~x\\TestDir.TXT\r\n";
    const std::string bytes = win32::ToAnsi(line);
    EXPECT_EQ(bytes, "DIR>/home/\x92\x6B\x98\x62\x8E\xBA/~x\\TestDir.TXT\r\n");
    EXPECT_EQ(win32::FromAnsi(bytes), line);
    EXPECT_TRUE(win32::FitsAnsiExactly(line));
    EXPECT_FALSE(win32::FitsAnsiExactly(u"Café"));
    // The accented letter has a best fit and loses its accent, while the Korean syllable has none
    // and becomes a question mark.
    EXPECT_EQ(win32::ToAnsi(u"Café 한"), "Cafe ?");
}

}
