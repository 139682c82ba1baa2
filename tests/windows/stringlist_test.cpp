/*
 * Checks on real files that TStringList::SaveToFile writes the exact bytes expected, and that a
 * target it cannot replace raises EFCreateError. The fixture gives the tests one path, in a folder
 * with Japanese letters and a blank in its name, and clears it before and after. A test sets up
 * what stands at that path, saves, then reads the raw bytes back.
 */
#include "vcl/SysUtils.h"
#include "vcl/TStringList.h"

#include "win32/filename.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace vcl;

namespace {

class SaveToFileOnWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_directory = win32::CurrentDirectory() + u"\\保存 テスト\\";
        CreateDirectoryW(win32::Wide(m_directory.c_str()), nullptr);
        m_file = m_directory + u"Testbat.BAT";
        DeleteFileW(m_file.c_str());
    }
    void TearDown() override
    {
        DeleteFileW(m_file.c_str());
        // One test puts a directory at the file's path, which DeleteFileW does not remove. It must
        // go before the folder, since RemoveDirectoryW takes only empty ones.
        RemoveDirectoryW(m_file.c_str());
        RemoveDirectoryW(m_directory.c_str());
    }

    std::string Bytes() const
    {
        // Binary mode keeps CR and LF as stored. A file that cannot be opened reads as an empty
        // string.
        std::ifstream in(win32::Wide(m_file.c_str()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    String m_directory;
    String m_file;
};

}

TEST_F(SaveToFileOnWindows, WritesTheLinesInTheAnsiCodePageWithCrLfAndNoByteOrderMark)
{
    TStringList lines;
    lines.Add(u"Quillmark.exe");
    lines.Add(u"DIR>\"C:\\談話 室\\TestDir.TXT\"");
    lines.SaveToFile(m_file);
    EXPECT_EQ(Bytes(), "Quillmark.exe\r\nDIR>\"C:\\\x92\x6b\x98\x62 \x8e\xba\\TestDir.TXT\"\r\n");
}

TEST_F(SaveToFileOnWindows, EmptiesALongerFileFirst)
{
    {
        std::ofstream out(win32::Wide(m_file.c_str()), std::ios::binary);
        out << std::string(500, 'x');
    }
    TStringList lines;
    lines.Add(u"EXIT");
    lines.SaveToFile(m_file);
    EXPECT_EQ(Bytes(), "EXIT\r\n");
}

TEST_F(SaveToFileOnWindows, ADirectoryInTheWayIsTheFileErrorWithTheFullPathAndTheSystemsMessage)
{
    ASSERT_TRUE(CreateDirectoryW(win32::Wide(m_file.c_str()), nullptr));
    TStringList lines;
    lines.Add(u"EXIT");
    try {
        lines.SaveToFile(m_file);
        FAIL() << "no error";
    } catch (const EFCreateError& error) {
        const String expected = u"ファイル \"" + m_file + u"\" を作成できません。" + SysErrorMessage(ERROR_ACCESS_DENIED);
        EXPECT_EQ(error.Message(), expected) << error.what();
    }
}

TEST_F(SaveToFileOnWindows, AFileThatAnotherHolderKeepsUnsharedIsNotTouched)
{
    {
        std::ofstream out(win32::Wide(m_file.c_str()), std::ios::binary);
        out << "kept";
    }
    HANDLE holder = CreateFileW(win32::Wide(m_file.c_str()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    TStringList lines;
    lines.Add(u"EXIT");
    EXPECT_THROW(lines.SaveToFile(m_file), EFCreateError);
    // The share mode of 0 shuts out other opens, so the handle must be closed before Bytes() can
    // read the file.
    CloseHandle(holder);
    EXPECT_EQ(Bytes(), "kept");
}

TEST_F(SaveToFileOnWindows, AFileWithASecondNameIsRefusedAndKeptAsItIs)
{
    {
        std::ofstream out(win32::Wide(m_file.c_str()), std::ios::binary);
        out << "kept";
    }
    // A hard link is a second name for the same data, so writing through one name would change
    // what the other shows.
    const String other = m_directory + u"別名.txt";
    ASSERT_TRUE(CreateHardLinkW(win32::Wide(other.c_str()), win32::Wide(m_file.c_str()), nullptr));
    TStringList lines;
    lines.Add(u"EXIT");
    try {
        lines.SaveToFile(m_file);
        ADD_FAILURE() << "not refused";
    } catch (const EFCreateError& error) {
        EXPECT_NE(error.Message().find(u"ハード リンク"), String::npos) << error.what();
    }
    EXPECT_EQ(Bytes(), "kept");
    DeleteFileW(other.c_str());
}
