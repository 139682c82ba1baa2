/*
 * Runs the script writer and the process launcher against the real command interpreter and file
 * system. WriteBatchScript puts Testbat.BAT in a folder, ScriptCommandLine turns its path into a
 * command line, and RunProcessAndWait starts that and returns the exit code. ScriptDirectory picks
 * the folder: the program's own, or the user's when that one is system-wide or cannot take files.
 * Several tests use the same folder C:\Work, so they must not run at the same time.
 */
#include "BatchQuoting.h"
#include "ScriptDirectory.h"
#include "Unit1.h"

#include "vcl/Exception.h"

#include "win32/codepage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using namespace vcl;

namespace {

std::string bytesOf(const String& file)
{
    std::ifstream in(win32::Wide(file.c_str()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True for directories as well as files, which the check on the user's folder relies on.
bool exists(const String& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A program folder on the prefix's drive C:, removed with what it holds.
class ProgramFolder {
public:
    explicit ProgramFolder(const String& name)
        : m_path(u"C:\\" + name + u"\\")
    {
        CreateDirectoryW(win32::Wide(m_path.c_str()), nullptr);
    }
    ~ProgramFolder()
    {
        // Only these two names are cleared; with anything else inside, RemoveDirectoryW fails and
        // the folder stays.
        for (const char16_t* file : { u"Testbat.BAT", u"TestDir.TXT" })
            DeleteFileW((m_path + file).c_str());
        RemoveDirectoryW(m_path.c_str());
    }
    const String& Path() const { return m_path; }

private:
    String m_path;
};

}

TEST(TarnwickScript, TheClassicExampleIsSixtyTwoBytesInTheAnsiCodePage)
{
    ProgramFolder folder(u"Work");
    const String script = WriteBatchScript(folder.Path());
    EXPECT_EQ(script, u"C:\\Work\\Testbat.BAT");
    const std::string bytes = bytesOf(script);
    EXPECT_EQ(bytes, "Quillmark.exe\r\nCD D:\\\r\nDIR>C:\\Work\\TestDir.TXT\r\nDEL %0\r\nEXIT\r\n");
    EXPECT_EQ(bytes.size(), 62u);
    EXPECT_EQ(ScriptCommandLine(script), u"C:\\Work\\Testbat.BAT");
}

// The system's own interpreter runs each script: the listing of the current directory lands
// in the folder, the script deletes itself, and nothing else is written.
TEST(TarnwickScript, TheSystemsInterpreterRunsItFromFoldersWithBlanksOperatorsAndJapanese)
{
    // In code page 932 the characters ソ, 表 and 能 each end in byte 5C, the backslash, so reading
    // the path byte by byte would split it wrongly. Names such as a&b and a;b,c=d hold operators
    // or separators of the interpreter.
    const String names[] = { u"Work", u"談話 室", u"a&b", u"a^b", u"a(b)c", u"x &del y", u"ソ表能", u"a;b,c=d" };
    for (const String& name : names) {
        SCOPED_TRACE(win32::ToUtf8(name));
        ProgramFolder folder(name);
        const String script = WriteBatchScript(folder.Path());
        EXPECT_EQ(bytesOf(script).substr(0, 23), "Quillmark.exe\r\nCD D:\\\r\n");
        const std::int32_t exitCode = RunProcessAndWait(ScriptCommandLine(script), SW_HIDE);
        // -1 stands for a process that did not start; other exit codes are accepted here.
        EXPECT_NE(exitCode, -1);
        EXPECT_FALSE(exists(script)) << "the script is still there";
        const std::string listing = bytesOf(folder.Path() + u"TestDir.TXT");
        EXPECT_FALSE(listing.empty()) << "no listing";
        EXPECT_FALSE(exists(u"C:\\TestDir.TXT"));
    }
}

TEST(TarnwickScript, FoldersTheSystemsInterpreterCannotTakeAreRefusedBeforeAnythingIsWritten)
{
    // Percent signs expand variables in a batch file, and exclamation marks do so under delayed
    // expansion, so a%PATH%b could end up naming another folder.
    for (const String name : { u"a%b", u"a%PATH%b", u"a!b", u"a!PATH!b" }) {
        SCOPED_TRACE(win32::ToUtf8(name));
        ProgramFolder folder(name);
        {
            // The listing planted here shows that a refusal leaves an existing file alone. The
            // inner block closes the stream before the script writer runs.
            std::ofstream listing(win32::Wide((folder.Path() + u"TestDir.TXT").c_str()), std::ios::binary);
            listing << "earlier";
        }
        try {
            WriteBatchScript(folder.Path());
            ADD_FAILURE() << "not refused";
        } catch (const Exception& error) {
            EXPECT_NE(error.Message().find(u"コマンド インタープリター"), String::npos) << error.what();
        }
        EXPECT_FALSE(exists(folder.Path() + u"Testbat.BAT"));
        EXPECT_EQ(bytesOf(folder.Path() + u"TestDir.TXT"), "earlier");
    }
}

TEST(TarnwickScript, AFolderOutsideTheCodePageIsRefused)
{
    // Hangul has no place in code page 932, so this path could not be written into the script
    // without loss.
    ProgramFolder folder(u"한국어");
    EXPECT_THROW(WriteBatchScript(folder.Path()), Exception);
    EXPECT_FALSE(exists(folder.Path() + u"Testbat.BAT"));
}

TEST(TarnwickScript, ThePlaceOfTheFilesFollowsTheSystemsFolders)
{
    wchar_t programFiles[MAX_PATH] {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH));
    const String installed = String(win32::Utf16(programFiles)) + u"\\Quillmark Tarnwick\\";
    EXPECT_TRUE(ScriptDirectorySystem::IsSystemWide(installed));
    EXPECT_TRUE(ScriptDirectorySystem::IsSystemWide(u"c:\\windows\\system32\\"));
    EXPECT_FALSE(ScriptDirectorySystem::IsSystemWide(u"C:\\Work\\"));
    // This name begins like Program Files, so comparing prefixes without the backslash would match
    // it.
    EXPECT_FALSE(ScriptDirectorySystem::IsSystemWide(u"C:\\Program Files Extra\\"));

    wchar_t localAppData[MAX_PATH] {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH));
    const String userFolder = String(win32::Utf16(localAppData)) + u"\\Tarnwick\\";
    EXPECT_EQ(ScriptDirectorySystem::UserFolder(), userFolder);

    // A program folder inside the system's program folders sends the files to the user's own.
    CreateDirectoryW(win32::Wide(installed.c_str()), nullptr);
    // Removed first, without its final backslash, so that the check below shows ScriptDirectory
    // making it again. If it holds files it stays.
    RemoveDirectoryW(userFolder.substr(0, userFolder.size() - 1).c_str());
    EXPECT_EQ(ScriptDirectory(installed), userFolder);
    EXPECT_TRUE(exists(userFolder));
    ProgramFolder work(u"Work");
    EXPECT_EQ(ScriptDirectory(work.Path()), work.Path());
    RemoveDirectoryW(installed.c_str());
}

TEST(TarnwickScript, AProgramFolderThatCannotBeWrittenSendsTheFilesToTheUsersFolder)
{
    // A folder that is not there cannot take a file either; root, as the tests run, writes
    // into any folder that is.
    const String missing = u"C:\\無い フォルダー\\";
    EXPECT_FALSE(ScriptDirectorySystem::CanCreateFiles(missing));
    EXPECT_EQ(ScriptDirectory(missing), ScriptDirectorySystem::UserFolder());
    ProgramFolder work(u"Work");
    EXPECT_TRUE(ScriptDirectorySystem::CanCreateFiles(work.Path()));
}

TEST(RunProcessAndWaitOnWindows, ReturnsTheExitCodeOrMinusOneWhenNothingStarts)
{
    EXPECT_EQ(RunProcessAndWait(u"cmd.exe /c exit 7", SW_HIDE), 7);
    EXPECT_EQ(RunProcessAndWait(u"cmd.exe /c exit 0", SW_HIDE), 0);
    EXPECT_EQ(RunProcessAndWait(u"C:\\無い フォルダー\\Nothing.exe", SW_HIDE), -1);
}
