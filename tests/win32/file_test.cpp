/*
 * Runs the Win32-style calls for file attributes, file deletion and directory removal against real
 * entries on disk. The fixture fills a scratch folder with files, directories, symbolic links and
 * a name that is not UTF-8, and the tests walk tables of entry name, expected result and expected
 * last error. The removal tests build the entries anew before each row, because one row may delete
 * what a later one needs, and then check the disk as well as the return value.
 */
#include "scratch_dir.h"

#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A fresh directory holding one of each kind of entry the calls meet.
class FileCalls : public ::testing::Test {
protected:
    void SetUp() override { MakeEntries(); }

    // Makes the entries anew in the emptied folder.
    void MakeEntries()
    {
        // remove_all on a link takes away the link and does not follow it, so the order in which
        // the entries come up does not matter.
        for (const auto& entry : fs::directory_iterator(m_root))
            fs::remove_all(entry.path());
        std::ofstream(m_root / "file") << "text";
        std::ofstream(m_root / "readonly") << "text";
        fs::permissions(m_root / "readonly", fs::perms::owner_read | fs::perms::group_read);
        fs::create_directory(m_root / "empty");
        fs::create_directory(m_root / "full");
        std::ofstream(m_root / "full" / "inside") << "kept";
        fs::create_symlink(m_root / "full", m_root / "dirlink");
        fs::create_symlink(m_root / "file", m_root / "filelink");
        fs::create_symlink(m_root / "missing", m_root / "dangling");
        // The lone byte E9 is not valid UTF-8, so Path hands this name to the calls with the
        // escape U+DCE9 in its place.
        std::ofstream(m_root / "caf\xE9") << "latin-1 name";
    }

    std::u16string Path(const std::string& name) const { return win32::FromFileName((m_root / name).string()); }
    // symlink_status looks at the link itself. A check that followed links would report "dangling"
    // as absent while it is still there.
    bool Exists(const std::string& name) const { return fs::symlink_status(m_root / name).type() != fs::file_type::not_found; }

    // Must stay above m_root, which is initialised from it in order of declaration.
    ScratchDir m_scratch { {}, "file-test" };
    const fs::path m_root { m_scratch.Path() };
};

TEST_F(FileCalls, AttributesOfEachKindOfEntry)
{
    // An absent last part gives ERROR_FILE_NOT_FOUND; a part before it that is absent or a plain
    // file gives ERROR_PATH_NOT_FOUND. Links are described as themselves, so a dangling one still
    // has attributes.
    const struct {
        const char* name;
        DWORD attributes;
        DWORD error;
    } rows[] = {
        { "file", FILE_ATTRIBUTE_NORMAL, 0 },
        { "readonly", FILE_ATTRIBUTE_READONLY, 0 },
        { "empty", FILE_ATTRIBUTE_DIRECTORY, 0 },
        { "dirlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0 },
        { "filelink", FILE_ATTRIBUTE_REPARSE_POINT, 0 },
        { "dangling", FILE_ATTRIBUTE_REPARSE_POINT, 0 },
        { "caf\xE9", FILE_ATTRIBUTE_NORMAL, 0 },
        { "missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND },
        { "missing/below", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND },
        { "file/below", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared so that the rows expecting 0 prove that a successful call leaves no error
        // behind.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetFileAttributesW(Path(row.name).c_str()), row.attributes);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

TEST_F(FileCalls, NamesThatNameNoFileAreRefused)
{
    // The file itself exists; the unpaired surrogate after it makes the name one that has no byte
    // form, hence an error about the name and not about a missing file.
    const std::u16string loneSurrogate = Path("file") + u"\xD800";
    EXPECT_EQ(GetFileAttributesW(loneSurrogate.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(DeleteFileW(loneSurrogate.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(RemoveDirectoryW(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// One row of a removal table: the entry to remove, the outcome, and which entries must be absent
// or still present afterwards.
struct RemovalCase {
    const char* name;
    BOOL result;
    DWORD error;
    std::vector<const char*> gone;
    std::vector<const char*> kept;
};

TEST_F(FileCalls, DeleteFileRemovesFilesAndLinksButNoDirectory)
{
    // A read-only file can go, since on POSIX unlinking needs write permission on the folder, not
    // on the file. Deleting "file" leaves "filelink" behind as a dangling link.
    const RemovalCase rows[] = {
        { "file", TRUE, 0, { "file" }, { "filelink" } },
        { "readonly", TRUE, 0, { "readonly" }, {} },
        { "caf\xE9", TRUE, 0, { "caf\xE9" }, {} },
        { "filelink", TRUE, 0, { "filelink" }, { "file" } },
        { "dangling", TRUE, 0, { "dangling" }, {} },
        { "empty", FALSE, ERROR_ACCESS_DENIED, {}, { "empty" } },
        { "dirlink", FALSE, ERROR_ACCESS_DENIED, {}, { "dirlink", "full/inside" } },
        { "missing", FALSE, ERROR_FILE_NOT_FOUND, {}, {} },
        { "missing/below", FALSE, ERROR_PATH_NOT_FOUND, {}, {} },
    };
    for (const RemovalCase& row : rows) {
        SCOPED_TRACE(row.name);
        MakeEntries();
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(DeleteFileW(Path(row.name).c_str()), row.result);
        EXPECT_EQ(GetLastError(), row.error);
        for (const char* name : row.gone)
            EXPECT_FALSE(Exists(name)) << name;
        for (const char* name : row.kept)
            EXPECT_TRUE(Exists(name)) << name;
    }
}

TEST_F(FileCalls, RemoveDirectoryRemovesEmptyDirectoriesAndLinksNeverTheirTargets)
{
    // A link to a directory counts as a directory and goes without touching "full". Links to a
    // file or to nothing are refused with ERROR_DIRECTORY, as a plain file is.
    const RemovalCase rows[] = {
        { "empty", TRUE, 0, { "empty" }, {} },
        { "dirlink", TRUE, 0, { "dirlink" }, { "full", "full/inside" } },
        { "full", FALSE, ERROR_DIR_NOT_EMPTY, {}, { "full/inside" } },
        { "file", FALSE, ERROR_DIRECTORY, {}, { "file" } },
        { "filelink", FALSE, ERROR_DIRECTORY, {}, { "filelink", "file" } },
        { "dangling", FALSE, ERROR_DIRECTORY, {}, { "dangling" } },
        { "missing", FALSE, ERROR_FILE_NOT_FOUND, {}, {} },
    };
    for (const RemovalCase& row : rows) {
        SCOPED_TRACE(row.name);
        MakeEntries();
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(RemoveDirectoryW(Path(row.name).c_str()), row.result);
        EXPECT_EQ(GetLastError(), row.error);
        for (const char* name : row.gone)
            EXPECT_FALSE(Exists(name)) << name;
        for (const char* name : row.kept)
            EXPECT_TRUE(Exists(name)) << name;
    }
}

TEST_F(FileCalls, RemoveDirectoryOnALinkWithATrailingSlashLeavesTheTarget)
{
    // With the slash the name means the directory itself, which is not empty; the link and
    // what it leads to both stay.
    EXPECT_FALSE(RemoveDirectoryW((Path("dirlink") + u"/").c_str()));
    EXPECT_TRUE(Exists("dirlink"));
    EXPECT_TRUE(Exists("full/inside"));
}

}
