/*
 * Checks the vcl path, message and file deletion routines against the running system, with win32
 * helpers and direct API calls as the measure. The tests share no state; those on deletion make
 * their own file or directory under the current directory.
 */
#include "vcl/SysUtils.h"

#include "win32/error.h"
#include "win32/filename.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

TEST(SysUtilsOnWindows, SplitsPathsAtTheLastBackslashOrColon)
{
    struct Case {
        String path;
        String directory;
        String name;
    };
    // The delimiter stays with the directory: C:Tarnwick.exe gives C: and Tarnwick.exe. With no
    // delimiter the directory is empty and the whole text is the name.
    const Case cases[] = {
        { u"C:\\Work\\Tarnwick.exe", u"C:\\Work\\", u"Tarnwick.exe" },
        { u"C:\\談話 室\\Tarnwick.exe", u"C:\\談話 室\\", u"Tarnwick.exe" },
        { u"C:Tarnwick.exe", u"C:", u"Tarnwick.exe" },
        { u"\\\\server\\share\\x.exe", u"\\\\server\\share\\", u"x.exe" },
        { u"Tarnwick.exe", u"", u"Tarnwick.exe" },
        // A forward slash is no delimiter of the classic routine.
        { u"C:\\a/b.exe", u"C:\\", u"a/b.exe" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.directory) << ToUtf8(c.path);
        EXPECT_EQ(ExtractFileName(c.path), c.name) << ToUtf8(c.path);
    }
}

TEST(SysUtilsOnWindows, SystemMessagesComeFromTheSystemWithoutTrailingStopsOrBreaks)
{
    const String raw = win32::SystemErrorMessage(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(raw.empty());
    const String message = SysErrorMessage(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(message.empty());
    // Being a prefix of the raw text shows that characters were cut from the end only.
    EXPECT_TRUE(raw.starts_with(message)) << ToUtf8(raw);
    for (char16_t last : { u'\n', u'\r', u'.', u'。', u' ' })
        EXPECT_NE(message.back(), last) << ToUtf8(message);
    // Two codes must give two texts, so a fixed message would fail.
    EXPECT_NE(SysErrorMessage(ERROR_FILE_NOT_FOUND), message);
}

TEST(SysUtilsOnWindows, TheExecutablePathIsTheRunningProgramsInFull)
{
    const String path = win32::ExecutablePath();
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), u":\\") << ToUtf8(path);
    EXPECT_TRUE(path.ends_with(u"\\windows_sysutils_test.exe")) << ToUtf8(path);
}

TEST(SysUtilsOnWindows, DeleteFileRemovesAFileAndKeepsTheErrorOfAMissingOne)
{
    const String directory = win32::CurrentDirectory();
    ASSERT_FALSE(directory.empty());
    const String file = directory + u"\\削除テスト.txt";
    HANDLE handle = CreateFileW(win32::Wide(file.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);

    EXPECT_TRUE(DeleteFile(file));
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFile(file));
    // The error is read straight after the failed call, because a later system call may overwrite
    // it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(SysUtilsOnWindows, DeleteFileLeavesAnOrdinaryDirectory)
{
    const String directory = win32::CurrentDirectory() + u"\\ディレクトリ";
    // A directory left by an earlier run is accepted; GetLastError is asked only when creation
    // fails.
    ASSERT_TRUE(CreateDirectoryW(win32::Wide(directory.c_str()), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(DeleteFile(directory));
    EXPECT_NE(GetFileAttributesW(directory.c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveDirectoryW(directory.c_str());
}
