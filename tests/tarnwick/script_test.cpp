/*
 * Checks the batch file that WriteBatchScript leaves in a directory, byte for byte, and the
 * quoting done by ScriptCommandLine and ListingLine. The tests make a scratch directory, often
 * with an awkward name, run the writer on it, read Testbat.BAT back and compare it with the
 * expected bytes, mostly through expectedScript. Where the code set matters, a Locale is put in
 * place before the directory and the script are made, as it changes LC_ALL for the whole process.
 * Table rows whose locale is absent are gathered and reported as a skip at the end.
 */
#include "BatchQuoting.h"
#include "Unit1.h"
#include "scratch_dir.h"

#include "vcl/Exception.h"

#include "win32/filename.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

String ReplaceAll(String text, const String& from, const String& to)
{
    // The search resumes behind the inserted text. With "%" replaced by "%%", starting again at
    // the same place would find the new sign and never end.
    for (size_t at = text.find(from); at != String::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The listing line comes in already escaped, quoted and encoded, since those are the steps the
// callers check; only the fixed lines are supplied here.
std::string expectedScript(const std::string& listingLine)
{
    return "Quillmark.exe\r\nCD D:\\\r\nDIR>" + listingLine + "\r\nDEL %0\r\nEXIT\r\n";
}

// Runs with the locale's code set as the ANSI code page; skips where the locale is absent.
class Locale {
public:
    explicit Locale(const char* name)
    {
        const char* previous = std::getenv("LC_ALL");
        // The value is copied before setenv, which may overwrite or free the string getenv points
        // to. An unset variable is kept as nullopt, so the destructor can tell it from one set to
        // empty.
        m_previous = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("LC_ALL", name, 1);
        // An empty name makes newlocale read the environment, LC_ALL first, so this probes the
        // value just set; a null result means the locale cannot be used. The variable stays
        // changed even then, until the destructor runs.
        const locale_t probe = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        m_available = probe != locale_t(nullptr);
        if (m_available)
            freelocale(probe);
    }
    ~Locale()
    {
        if (m_previous)
            setenv("LC_ALL", m_previous->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    bool Available() const { return m_available; }

private:
    std::optional<std::string> m_previous;
    bool m_available { false };
};

}

TEST(BatchScript, TheClassicExampleIsSixtyTwoBytes)
{
    // A directory named the classic way cannot be made here; the script is written to the
    // current directory under the name the path gives it.
    ScratchDir scratch;
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.Path());
    // Backslashes are ordinary characters in file names here, so the whole path becomes one name,
    // taken relative to the current directory.
    const String script = WriteBatchScript(u"C:\\Work\\");
    // Restored before the checks, so that later tests do not run from the scratch directory.
    fs::current_path(previous);
    EXPECT_EQ(script, u"C:\\Work\\Testbat.BAT");
    const std::string bytes = ReadBytes(scratch.Path() / "C:\\Work\\Testbat.BAT");
    EXPECT_EQ(bytes, expectedScript("C:\\Work\\TestDir.TXT"));
    // 15 bytes for the program line, 8 for CD, 25 for the listing line (4 for DIR>, 19 for the
    // path, 2 for the line end), 8 for DEL and 6 for EXIT make 62.
    EXPECT_EQ(bytes.size(), 62u);
}

TEST(BatchScript, BytesForDirectoriesAndCodePages)
{
    struct Row {
        const char* name;
        const char* locale;
        // Given in the source's own encoding whatever the locale, while listingEnd is in the
        // locale's: in the Shift-JIS row テ becomes 83 65.
        std::string inner;
        std::string listingEnd;  // the listing line's bytes after the scratch root
        bool quoted;
    };
    const Row rows[] = {
        { "plain", "C.UTF-8", "work", "/work/TestDir.TXT", false },
        { "spaces", "C.UTF-8", "my work dir", "/my work dir/TestDir.TXT", true },
        { "Japanese in UTF-8", "C.UTF-8", "テスト フォルダ", "/テスト フォルダ/TestDir.TXT", true },
        { "Japanese without a blank", "C.UTF-8", "テスト", "/テスト/TestDir.TXT", false },
        { "percent doubled", "C.UTF-8", "100%", "/100%%/TestDir.TXT", false },
        { "percent doubled inside quotes", "C.UTF-8", "100% & more", "/100%% & more/TestDir.TXT", true },
        { "ampersand", "C.UTF-8", "R&D", "/R&D/TestDir.TXT", true },
        { "Japanese in Shift-JIS", "ja_JP.SJIS", "テスト フォルダ", "/\x83\x65\x83\x58\x83\x67 \x83\x74\x83\x48\x83\x8B\x83\x5F/TestDir.TXT", true },
        { "Japanese in EUC-JP", "ja_JP.EUC-JP", "表示", "/\xC9\xBD\xBC\xA8/TestDir.TXT", false },
        { "tilde and backslash in Shift-JIS", "ja_JP.SJIS", "a~b\\c", "/a~b\\c/TestDir.TXT", false },
    };
    std::string missing;
    for (const auto& row : rows) {
        Locale locale(row.locale);
        if (!locale.Available()) {
            // GTEST_SKIP returns from the test, so a missing locale is only noted here and the
            // remaining rows still run.
            missing += std::string(" ") + row.name + " (" + row.locale + ")";
            continue;
        }
        // Declared after the locale, so it is destroyed first, while LC_ALL still has the row's
        // value.
        ScratchDir scratch(row.inner);
        const String script = WriteBatchScript(scratch.Directory());
        EXPECT_EQ(script, scratch.Directory() + u"Testbat.BAT");
        // The row's name is the last component, so the parent is the root; listingEnd begins with
        // the slash that joins them.
        const std::string root = scratch.Path().parent_path().string();
        const std::string listing = root + row.listingEnd;
        // The quotes enclose the path alone and leave DIR> outside.
        EXPECT_EQ(ReadBytes(scratch.Path() / "Testbat.BAT"), expectedScript(row.quoted ? "\"" + listing + "\"" : listing))
            << row.name;
    }
    // The other rows ran; these need a locale this machine lacks (scripts/setup.sh --tests makes them).
    if (!missing.empty())
        GTEST_SKIP() << "locales not installed for:" << missing;
}

// The whole file, byte for byte, for the kinds of folder that the interpreter reads differently.
TEST(BatchScript, ExactBytesForABlankAnAmpersandAndAPercent)
{
    struct Row {
        const char* name;
        std::string inner;
        std::string bytesAfterRoot[2];  // the script up to the root, and from there to the end
    };
    const Row rows[] = {
        { "blank", "a b", { "Quillmark.exe\r\nCD D:\\\r\nDIR>\"", "/a b/TestDir.TXT\"\r\nDEL %0\r\nEXIT\r\n" } },
        { "ampersand", "a&b", { "Quillmark.exe\r\nCD D:\\\r\nDIR>\"", "/a&b/TestDir.TXT\"\r\nDEL %0\r\nEXIT\r\n" } },
        { "percent", "a%b", { "Quillmark.exe\r\nCD D:\\\r\nDIR>", "/a%%b/TestDir.TXT\r\nDEL %0\r\nEXIT\r\n" } },
    };
    Locale locale("C.UTF-8");
    // A failure, not a skip: every row uses this one locale, so without it nothing would be
    // checked.
    ASSERT_TRUE(locale.Available());
    for (const auto& row : rows) {
        ScratchDir scratch(row.inner);
        WriteBatchScript(scratch.Directory());
        const std::string root = scratch.Path().parent_path().string();
        const std::string expected = row.bytesAfterRoot[0] + root + row.bytesAfterRoot[1];
        EXPECT_EQ(ReadBytes(scratch.Path() / "Testbat.BAT"), expected) << row.name;
        EXPECT_EQ(ReadBytes(scratch.Path() / "Testbat.BAT").size(), expected.size()) << row.name;
    }
}

TEST(BatchScript, TheCommandLineIsThePathQuotedWhereTheInterpreterWouldSplitIt)
{
    for (const char16_t* plain : { u"/work/Testbat.BAT", u"C:\\Work\\Testbat.BAT", u"/100%/x.BAT", u"/テスト/x.BAT",
             u"/a!b~c/x.BAT" }) {
        EXPECT_EQ(ScriptCommandLine(plain), plain);
        // The command line keeps a single percent sign, but the interpreter reads %% in a batch
        // file as one %, so the listing line doubles it: /100%/x.BAT becomes DIR>/100%%/x.BAT.
        EXPECT_EQ(ListingLine(plain), u"DIR>" + ReplaceAll(plain, u"%", u"%%"));
    }
    // Each of these has a meaning for the interpreter outside quotes. A single one in the middle
    // puts the whole path in quotes, not just the part around it.
    for (const char16_t* special : { u" ", u"&", u"|", u"<", u">", u"^", u"(", u")", u",", u";", u"=" }) {
        const String path = String(u"/x") + special + u"y/Testbat.BAT";
        EXPECT_EQ(ScriptCommandLine(path), u"\"" + path + u"\"");
        EXPECT_EQ(ListingLine(path), u"DIR>\"" + path + u"\"");
    }
    // Quotes do not stop percent expansion, so a path with both a blank and a percent sign needs
    // both treatments.
    EXPECT_EQ(ListingLine(u"/a b%/TestDir.TXT"), u"DIR>\"/a b%%/TestDir.TXT\"");
}

TEST(BatchScript, OverwritesALongerScriptAndRemovesThePreviousListingOnly)
{
    ScratchDir scratch;
    // Far longer than the new script, so a write that did not cut the old file off would leave x's
    // after EXIT.
    WriteBytes(scratch.Path() / "Testbat.BAT", std::string(5000, 'x'));
    WriteBytes(scratch.Path() / "TestDir.TXT", "old listing");
    WriteBytes(scratch.Path() / "other.txt", "kept");
    WriteBatchScript(scratch.Directory());
    const std::string bytes = ReadBytes(scratch.Path() / "Testbat.BAT");
    // No quotes are expected, so the scratch path itself must be free of the characters that call
    // for them.
    EXPECT_EQ(bytes, expectedScript(scratch.Path().string() + "/TestDir.TXT"));
    EXPECT_TRUE(bytes.ends_with("EXIT\r\n"));
    EXPECT_FALSE(fs::exists(scratch.Path() / "TestDir.TXT"));
    EXPECT_TRUE(fs::exists(scratch.Path() / "other.txt"));
}

TEST(BatchScript, AListingThatIsALinkToADirectoryGoesAnOrdinaryDirectoryStays)
{
    ScratchDir scratch;
    fs::create_directory(scratch.Path() / "target");
    WriteBytes(scratch.Path() / "target" / "inside", "x");
    fs::create_directory_symlink(scratch.Path() / "target", scratch.Path() / "TestDir.TXT");
    WriteBatchScript(scratch.Directory());
    // symlink_status looks at the link itself. Plain exists would follow it, and would also say no
    // if the target had been deleted and the link left.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch.Path() / "TestDir.TXT")));
    EXPECT_TRUE(fs::exists(scratch.Path() / "target" / "inside"));

    // The link is gone by now, so the name is free for a real directory. The second call must
    // leave it in place and still return normally.
    fs::create_directory(scratch.Path() / "TestDir.TXT");
    WriteBatchScript(scratch.Directory());
    EXPECT_TRUE(fs::is_directory(scratch.Path() / "TestDir.TXT"));
}

TEST(BatchScript, ADirectoryThatCannotGoIntoTheScriptIsRefusedBeforeAnythingChanges)
{
    struct Row {
        const char* name;
        const char* locale;
        std::string inner;
        // A part of the expected message, enough to tell the three grounds apart: control
        // character, double quote and character code.
        String reason;
    };
    const Row rows[] = {
        { "line break", "C.UTF-8", "a\nb", u"制御文字" },
        { "carriage return", "C.UTF-8", "a\rb", u"制御文字" },
        { "tab", "C.UTF-8", "a\tb", u"制御文字" },
        { "double quote", "C.UTF-8", "say \"hi\"", u"二重引用符" },
        { "bytes that are not UTF-8", "C.UTF-8", "a\xff\xfe", u"文字コード" },
        { "a character Shift-JIS lacks", "ja_JP.SJIS", "caf\xc3\xa9", u"文字コード" },
    };
    std::string missing;
    for (const auto& row : rows) {
        Locale locale(row.locale);
        if (!locale.Available()) {
            missing += std::string(" ") + row.name + " (" + row.locale + ")";
            continue;
        }
        ScratchDir scratch(row.inner);
        // A successful call would delete this listing, so finding it unchanged shows that the
        // refusal came before the removal.
        WriteBytes(scratch.Path() / "TestDir.TXT", "earlier listing");
        // The trailing slash is needed because the file names are appended directly to the
        // directory.
        const String directory = win32::FromFileName(scratch.Path().string() + "/");
        try {
            WriteBatchScript(directory);
            ADD_FAILURE() << row.name << ": not refused";
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find(u"\"" + directory + u"\""), String::npos) << row.name;
            EXPECT_NE(error.Message().find(row.reason), String::npos) << row.name;
        }
        EXPECT_EQ(ReadBytes(scratch.Path() / "TestDir.TXT"), "earlier listing") << row.name;
        EXPECT_FALSE(fs::exists(scratch.Path() / "Testbat.BAT")) << row.name;
    }
    // The other rows ran; these need a locale this machine lacks (scripts/setup.sh --tests makes them).
    if (!missing.empty())
        GTEST_SKIP() << "locales not installed for:" << missing;
}
