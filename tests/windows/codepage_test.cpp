#include "win32/codepage.h"

#include <gtest/gtest.h>

#include <string>

// The test prefix is made under ja_JP.UTF-8: its ANSI code page is 932.
TEST(AnsiCodePage, IsTheJapaneseOneOfTheTestPrefix)
{
    EXPECT_EQ(GetACP(), 932u);
    EXPECT_EQ(win32::AnsiCodeSet(), "CP932");
}

TEST(AnsiCodePage, ConvertsThroughTheSystemInBothDirections)
{
    EXPECT_EQ(win32::ToAnsi(u"C:\\談話 室\\DIR>x"), "C:\\\x92\x6b\x98\x62 \x8e\xba\\DIR>x");
    EXPECT_EQ(win32::FromAnsi("\x92\x6b\x98\x62\x8e\xba"), u"談話室");
    EXPECT_EQ(win32::ToUtf8(u"談話室"), "\xe8\xab\x87\xe8\xa9\xb1\xe5\xae\xa4");
    EXPECT_EQ(win32::FromUtf8("\xe8\xab\x87\xe8\xa9\xb1\xe5\xae\xa4"), u"談話室");
}

TEST(AnsiCodePage, FitsOnlyWhatTheCodePageCarriesExactly)
{
    struct Case {
        std::u16string text;
        bool fits;
    };
    const Case cases[] = {
        { u"", true },
        { u"C:\\Work\\", true },
        { u"C:\\談話 室\\", true },
        { u"C:\\ｶﾀｶﾅ①\\", true },
        // Best fits: the system would write another character.
        { u"C:\\¥\\", false },
        { u"C:\\é\\", false },
        // None at all: the default character.
        { u"C:\\€\\", false },
        { u"C:\\한국어\\", false },
        { u"C:\\\U0001F600\\", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::FitsAnsiExactly(c.text), c.fits) << win32::ToUtf8(c.text);
}
