/*
 * Checks the SysUtils helpers that split paths, word system errors, convert between UTF-16 and
 * UTF-8 and delete files. The string helpers are compared with fixed tables and, for error
 * messages, with rules that hold over a range of codes. Deletion runs on a small tree built afresh
 * for each test, where both the result and the last-error code are checked along with what is left
 * on disk.
 */
#include "scratch_dir.h"

#include "vcl/SysUtils.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vcl::String;

TEST(ExtractFilePath, SplitsAtTheLastSlash)
{
    // Only the forward slash separates. A path with backslashes is therefore all name and has an
    // empty directory, and a path that ends in a slash has an empty name.
    const struct {
        String path;
        String directory;
        String name;
    } rows[] = {
        { u"/home/user/Tarnwick", u"/home/user/", u"Tarnwick" },
        { u"/opt/my dir/談話室/Tarnwick", u"/opt/my dir/談話室/", u"Tarnwick" },
        { u"/Tarnwick", u"/", u"Tarnwick" },
        { u"/home/user/", u"/home/user/", u"" },
        { u"Tarnwick", u"", u"Tarnwick" },
        { u"C:\\Work\\Tarnwick.exe", u"", u"C:\\Work\\Tarnwick.exe" },
        { u"", u"", u"" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(vcl::ToUtf8(row.path));
        EXPECT_EQ(vcl::ExtractFilePath(row.path), row.directory);
        EXPECT_EQ(vcl::ExtractFileName(row.path), row.name);
        // The slash stays with the directory, so the two parts put together always give the path
        // back.
        EXPECT_EQ(vcl::ExtractFilePath(row.path) + vcl::ExtractFileName(row.path), row.path);
    }
}

TEST(SysErrorMessage, CutsTrailingBlanksLineBreaksAndFullStops)
{
    EXPECT_EQ(vcl::SysErrorMessage(ERROR_ACCESS_DENIED), u"アクセスが拒否されました");
    EXPECT_EQ(vcl::SysErrorMessage(ERROR_FILE_NOT_FOUND), u"指定されたファイルが見つかりません");
    EXPECT_EQ(vcl::SysErrorMessage(ERROR_DISK_FULL), u"ディスクに十分な空き領域がありません");
    // A code without a text of its own gets a sentence that contains its number.
    EXPECT_EQ(vcl::SysErrorMessage(4711), u"エラー 4711 の説明はありません");

    for (DWORD code = 0; code < 2000; ++code) {
        const String full = win32::SystemErrorMessage(code);
        const String cut = vcl::SysErrorMessage(code);
        // Has to stop the test here, because back() below is undefined on an empty string.
        ASSERT_FALSE(cut.empty()) << code;
        // The short message must be a prefix of the full one, and what was cut off may consist
        // only of blanks, line breaks and full stops.
        EXPECT_EQ(full.substr(0, cut.size()), cut) << code;
        for (char16_t tail : full.substr(cut.size()))
            EXPECT_TRUE(tail == u'\r' || tail == u'\n' || tail == u' ' || tail == u'.' || tail == u'。') << code;
        EXPECT_NE(cut.back(), u'。') << code;
        EXPECT_NE(cut.back(), u'\n') << code;
    }
}

TEST(Utf8, ConvertsBothWays)
{
    const String text = u"バッチ処理 \U0001F600 DIR>";
    // The emoji is a surrogate pair in UTF-16 and must become one four-byte sequence, not two
    // sequences of three.
    EXPECT_EQ(vcl::ToUtf8(text), "\xE3\x83\x90\xE3\x83\x83\xE3\x83\x81\xE5\x87\xA6\xE7\x90\x86 \xF0\x9F\x98\x80 DIR>");
    EXPECT_EQ(vcl::FromUtf8(vcl::ToUtf8(text)), text);
    // The byte FF never occurs in UTF-8 and becomes U+FFFD. The literal is split so that "b" is
    // not read as another hex digit.
    EXPECT_EQ(vcl::FromUtf8("a\xFF" "b"), u"a\uFFFDb");
}

// The listing's removal before each batch command: a directory with one of each kind of L.
class DeleteFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_root / "TestDir.TXT") << "old listing";
        fs::create_directory(m_root / "target");
        std::ofstream(m_root / "target" / "inside") << "kept";
        fs::create_directory_symlink(m_root / "target", m_root / "dirlink");
        fs::create_directory(m_root / "plain");
    }

    String Path(const std::string& name) const { return win32::FromFileName((m_root / name).string()); }
    // symlink_status does not follow a link at the end of the path, so this reports on the link
    // itself and not on its target.
    bool Exists(const std::string& name) const { return fs::symlink_status(m_root / name).type() != fs::file_type::not_found; }

    ScratchDir m_scratch { {}, "deletefile-test" };
    const fs::path m_root { m_scratch.Path() };
};

TEST_F(DeleteFileTest, RemovesAFile)
{
    EXPECT_TRUE(vcl::DeleteFile(Path("TestDir.TXT")));
    EXPECT_FALSE(Exists("TestDir.TXT"));
}

TEST_F(DeleteFileTest, AMissingFileIsNoError)
{
    EXPECT_FALSE(vcl::DeleteFile(Path("missing")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DeleteFileTest, ALinkToADirectoryIsRemovedAsADirectoryLeavingTheTarget)
{
    EXPECT_TRUE(vcl::DeleteFile(Path("dirlink")));
    EXPECT_FALSE(Exists("dirlink"));
    EXPECT_TRUE(Exists("target/inside"));
}

TEST_F(DeleteFileTest, AnOrdinaryDirectoryStaysWithTheDeletionsError)
{
    // The folder is empty, so removing it as a directory would succeed; the refusal must come from
    // its being no link.
    EXPECT_FALSE(vcl::DeleteFile(Path("plain")));
    EXPECT_TRUE(Exists("plain"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(DeleteFileTest, ANameWithANulInsideTouchesNothing)
{
    // Up to the NUL the name is another file, which must survive.
    const String name = Path("TestDir.TXT") + String(u"\0.bak", 5);
    // The explicit length of 5, the NUL and ".bak", keeps the NUL in the name; without it the
    // literal would end at once and the name would be that of the existing file.
    EXPECT_FALSE(vcl::DeleteFile(name));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_TRUE(Exists("TestDir.TXT"));
}

}
