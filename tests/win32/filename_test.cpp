/*
 * Checks the conversion of file names between bytes and UTF-16 text, and the path queries that
 * return such text. Valid UTF-8 converts as usual, while a byte that belongs to no valid sequence
 * becomes the code unit 0xDC00 plus its value. That escape lets the way back restore the exact
 * bytes, so text whose bytes would not read back as the same text has to be refused.
 */
#include "scratch_dir.h"

#include "win32/error.h"
#include "win32/filename.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BytesCase {
    const char* label;
    std::string bytes;
    std::u16string name;
};

// The cut-off sequence E8 AB gives DCE8 DCAB, one escape per byte. Overlong forms, encoded
// surrogates and values beyond U+10FFFF are escaped in the same way, not decoded.
const BytesCase bytesCases[] = {
    { "ascii", "/tmp/Testbat.BAT", u"/tmp/Testbat.BAT" },
    { "japanese", "/home/\xE8\xAB\x87\xE8\xA9\xB1\xE5\xAE\xA4", u"/home/談話室" },
    { "four-byte sequence", "\xF0\x9F\x98\x80", u"\U0001F600" },
    { "lone continuation byte", "a\x80" "b", u"a\xDC80" u"b" },
    { "byte 0xFF", "\xFF", u"\xDCFF" },
    { "cut-off sequence", "x\xE8\xAB", u"x\xDCE8\xDCAB" },
    { "overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF" },
    { "encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80" },
    { "beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80" },
    { "invalid lead then valid character", "\xFE\xE5\xAE\xA4", u"\xDCFE室" },
    { "Latin-1 name", "caf\xE9.txt", u"caf\xDCE9.txt" },
};

TEST(FileName, BytesBecomeTextAndComeBackUnchanged)
{
    for (const BytesCase& row : bytesCases) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(win32::FromFileName(row.bytes), row.name);
        const std::optional<std::string> back = win32::ToFileName(row.name);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, row.bytes);
    }
}

TEST(FileName, EveryByteAfterAnyLeadRoundTrips)
{
    // Both loops start at 1 because a file name cannot hold a NUL. The last byte may complete a
    // sequence or stand alone: E5 86 A9 is one character, whereas in 01 01 A9 the A9 needs an
    // escape.
    for (int first = 0x01; first <= 0xFF; ++first) {
        for (int second = 0x01; second <= 0xFF; second += 7) {
            const std::string bytes { char(first), char(second), '\xA9' };
            const std::optional<std::string> back = win32::ToFileName(win32::FromFileName(bytes));
            ASSERT_TRUE(back.has_value()) << first << ' ' << second;
            ASSERT_EQ(*back, bytes) << first << ' ' << second;
        }
    }
}

TEST(FileName, TextThatNamesNoFileIsRefused)
{
    // The escapes DCC3 DCA9 would give the bytes C3 A9, which read back as one accented letter, so
    // two texts would share one name. The explicit length 3 keeps the NUL inside the first row's
    // string.
    const struct {
        const char* label;
        std::u16string name;
    } rows[] = {
        { "NUL inside", std::u16string(u"a\0b", 3) },
        { "lone high surrogate", u"a\xD800" },
        { "high surrogate before a letter", u"\xD83Dx" },
        { "low surrogate outside the escapes", u"\xDC00" },
        { "escapes that spell a valid character", u"\xDCC3\xDCA9" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_FALSE(win32::ToFileName(row.name).has_value());
    }
}

// Widens byte by byte, which is right for ASCII alone.
std::u16string Utf16Of(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string BinaryDirectory()
{
    char resolved[PATH_MAX];
    EXPECT_NE(realpath(TEST_BIN_DIR, resolved), nullptr);
    return Utf16Of(resolved);
}

TEST(ExecutablePath, IsThisTestProgramInTheFolderOfBuiltPrograms)
{
    EXPECT_EQ(win32::ExecutablePath(), BinaryDirectory() + u"/win32_filename_test");
}

TEST(CurrentDirectory, NamesADirectoryThatIsNotUtf8)
{
    char current[PATH_MAX];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    const ScratchDir scratch({}, "filename-test");
    const std::string base = scratch.Path().string();
    const std::string directory = base + "/caf\xE9 \xE5\xAE\xA4";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(chdir(directory.c_str()), 0);

    const std::u16string name = win32::CurrentDirectory();

    // Goes back before the comparison, since the current directory belongs to the whole process
    // and later tests would otherwise start in this folder.
    EXPECT_EQ(chdir(current), 0);
    EXPECT_EQ(name, Utf16Of(base) + u"/caf\xDCE9 室");
}

}
