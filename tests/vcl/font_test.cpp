// A new TFont: the system's dialog face, 8 points, the default character set, no width.

#include "vcl/SysUtils.h"
#include "vcl/TFont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The system's default sans face, as fontconfig itself names it.
std::string DefaultSansFamily()
{
    std::unique_ptr<FILE, int (*)(FILE*)> match(popen("fc-match -f '%{family[0]}' sans-serif", "r"), pclose);
    std::string family;
    char buffer[256];
    while (match && std::fgets(buffer, sizeof buffer, match.get()))
        family += buffer;
    return family;
}

}

TEST(TFont, ANewFontIsTheSystemsDialogFaceAtEightPoints)
{
    const std::string family = DefaultSansFamily();
    ASSERT_FALSE(family.empty()) << "fc-match found no sans face";
    vcl::TFont font;
    EXPECT_EQ(vcl::ToUtf8(font.Name()), family);
    // 8 points at the screen's 96 pixels per inch, truncated as the classic MulDiv rounds.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Charset(), DEFAULT_CHARSET);
    const LOGFONTW record = font.Record();
    EXPECT_EQ(record.lfHeight, -11);
    EXPECT_EQ(record.lfWidth, 0);
    EXPECT_EQ(record.lfWeight, FW_NORMAL);
    EXPECT_FALSE(record.lfItalic);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.lfFaceName)), font.Name());
}
