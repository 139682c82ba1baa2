/*
 * Checks that a TStringList keeps its lines in order, joins them with CR LF and writes them to
 * disk in the ANSI code page of the user's locale. A fixture builds lists, saves them under a
 * scratch directory and compares the raw bytes on disk, or the exception rendered as text. Steps
 * that drop root, mount a file system or limit the file size run in a child process and hand their
 * outcome back as a string, so the test process keeps its own state. SaveToFile must refuse links
 * and special files at the name, while SaveToNewFile must replace them.
 */
#include "child_process.h"
#include "scratch_dir.h"

#include "vcl/SysUtils.h"
#include "vcl/TStringList.h"
#include "vcl/testing.h"
#include "win32/codepage.h"
#include "win32/filename.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <iostream>
#include <cstdlib>
#include <locale.h>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <signal.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vcl::String;

TEST(TStringList, HoldsLinesInOrder)
{
    // The counter covers the whole process, so the test compares it with this starting value
    // rather than with zero.
    const long before = vcl::testing::LiveObjects();
    {
        vcl::TStringList list;
        EXPECT_EQ(vcl::testing::LiveObjects(), before + 1);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Text(), u"");
        // Add returns the index of the new line, so the first line gets 0. An empty string is a
        // line like the others and takes index 1.
        EXPECT_EQ(list.Add(u"Quillmark.exe"), 0);
        EXPECT_EQ(list.Add(u""), 1);
        EXPECT_EQ(list.Add(u"EXIT"), 2);
        EXPECT_EQ(list.Count(), 3);
        // Each line is followed by CR LF, the last one included, so the empty middle line shows up
        // as a bare CR LF.
        EXPECT_EQ(list.Text(), u"Quillmark.exe\r\n\r\nEXIT\r\n");
    }
    // The inner block has ended the list's lifetime, so the count must be back at its starting
    // value.
    EXPECT_EQ(vcl::testing::LiveObjects(), before);
}

// Binary mode keeps the CR LF pairs as they are on disk. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The directory iterator holds a descriptor of its own while it reads, and that one is counted
// too. The number therefore means something only when compared with another result of this
// function.
int OpenDescriptors()
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

class SaveToFile : public ::testing::Test {
protected:
    // Reachable for the unprivileged user that the permission cases run as.
    void SetUp() override { fs::permissions(m_root, fs::perms::all); }

    // An empty name gives the root with a trailing slash, which lets a case append a relative name
    // to it.
    String Path(const std::string& name) const { return win32::FromFileName((m_root / name).string()); }

    // Appends to the caller's list without clearing it, and returns its address so that a save can
    // be chained to the call. The caller keeps ownership.
    static vcl::TStringList* ListOf(vcl::TStringList& list, std::initializer_list<String> lines)
    {
        for (const String& line : lines)
            list.Add(line);
        return &list;
    }

    // The exception SaveToFile throws, as "class: message".
    static std::string FailureOf(const vcl::TStringList& list, const String& fileName)
    {
        // The two specific classes come before std::exception so that each is reported under its
        // own name even if it derives from that base. Anything else derived from std::exception is
        // marked "other: " and so cannot match an expected message.
        try {
            list.SaveToFile(fileName);
        } catch (const vcl::EFCreateError& error) {
            return "EFCreateError: " + vcl::ToUtf8(error.Message());
        } catch (const vcl::EWriteError& error) {
            return "EWriteError: " + vcl::ToUtf8(error.Message());
        } catch (const std::exception& error) {
            return std::string("other: ") + error.what();
        }
        return "no exception";
    }

    // Runs step in a child process and returns its result. Root passes every permission
    // check, so a permission case runs its step there as nobody.
    static std::string InChild(const std::function<std::string()>& step, bool unprivileged)
    {
        // A user other than root is already subject to permission checks, so the step can run
        // right here.
        if (unprivileged && geteuid() != 0)
            return step();
        return RunInChildProcess([&]() -> std::string {
            // The order matters: the groups go first and the user ID last, because after setuid
            // the process no longer has the privilege to change its groups.
            if (unprivileged && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                return "cannot become nobody";
            return step();
        });
    }

    // A folder beside the file's with a file that a link or a second name at the file's name
    // must leave as it is.
    fs::path MakeOutside() const
    {
        // "precious" is what symbolic links point to and "hard" is what gets a second name.
        // Nothing called "created" is made here, so a link to that name dangles, and its later
        // appearance would show that the link was followed.
        const fs::path outside = m_root / "outside";
        fs::create_directory(outside);
        std::ofstream(outside / "precious") << "keep me";
        std::ofstream(outside / "hard") << "second name";
        return outside;
    }

    // Must stay declared before m_root, which is initialised from its path; members are
    // initialised in order of declaration.
    ScratchDir m_scratch { {}, "savetofile-test" };
    const fs::path m_root { m_scratch.Path() };
};

TEST_F(SaveToFile, WritesTheLinesWithCrLfAndNothingElse)
{
    const struct {
        const char* label;
        std::initializer_list<String> lines;
        std::string bytes;
    } rows[] = {
        { "the batch script for C:\\Work\\",
            { u"Quillmark.exe", u"CD D:\\", u"DIR>C:\\Work\\TestDir.TXT", u"DEL %0", u"EXIT" },
            "Quillmark.exe\r\nCD D:\\\r\nDIR>C:\\Work\\TestDir.TXT\r\nDEL %0\r\nEXIT\r\n" },
        { "one line", { u"EXIT" }, "EXIT\r\n" },
        { "no lines", {}, "" },
        { "an empty line", { u"" }, "\r\n" },
        { "japanese", { u"DIR>/opt/談話室/TestDir.TXT" }, "DIR>/opt/\xE8\xAB\x87\xE8\xA9\xB1\xE5\xAE\xA4/TestDir.TXT\r\n" },
    };
    // The expected bytes of the Japanese row are UTF-8, so the table is only valid under that code
    // set.
    ASSERT_EQ(win32::AnsiCodeSet(), "UTF-8");
    // All rows save to the same name, so each one also has to get rid of the previous content: "no
    // lines" must bring the 6 bytes of "one line" down to none.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        vcl::TStringList list;
        ListOf(list, row.lines)->SaveToFile(Path("Testbat.BAT"));
        EXPECT_EQ(ReadBytes(m_root / "Testbat.BAT"), row.bytes);
    }
    vcl::TStringList script;
    ListOf(script, rows[0].lines)->SaveToFile(Path("Testbat.BAT"));
    // The size adds up line by line, each with its CR LF: 15 + 8 + 25 + 8 + 6 = 62. This relies on
    // the batch script staying the first row.
    EXPECT_EQ(fs::file_size(m_root / "Testbat.BAT"), 62u);
}

TEST_F(SaveToFile, WritesTheAnsiCodePageOfTheUsersLocale)
{
    // newlocale only builds a locale object and leaves the program's current locale alone, so it
    // can serve as a test for whether the locale is installed.
    const locale_t japanese = newlocale(LC_CTYPE_MASK, "ja_JP.sjis", locale_t(nullptr));
    if (!japanese)
        GTEST_SKIP() << "the locale ja_JP.sjis is not installed";
    freelocale(japanese);
    const char* previous = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned. The pointer itself is
    // used later only to tell a variable that was unset from one that was empty.
    const std::string saved = previous ? previous : "";
    // LC_ALL takes precedence over LC_CTYPE and LANG, so this one variable is enough to choose the
    // locale.
    setenv("LC_ALL", "ja_JP.sjis", 1);
    vcl::TStringList list;
    ListOf(list, { u"DIR>/談話室/TestDir.TXT" })->SaveToFile(Path("Testbat.BAT"));
    if (previous)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    // Each of the three Japanese characters takes two bytes here, against three in UTF-8.
    EXPECT_EQ(ReadBytes(m_root / "Testbat.BAT"), "DIR>/\x92\x6B\x98\x62\x8E\xBA/TestDir.TXT\r\n");
}

TEST_F(SaveToFile, ReplacesALongerFileCompletely)
{
    // Far longer than the 6 bytes written next, so a save that overwrote without truncating would
    // leave a tail of x's.
    std::ofstream(m_root / "Testbat.BAT") << std::string(5000, 'x');
    vcl::TStringList list;
    ListOf(list, { u"EXIT" })->SaveToFile(Path("Testbat.BAT"));
    EXPECT_EQ(ReadBytes(m_root / "Testbat.BAT"), "EXIT\r\n");
}

TEST_F(SaveToFile, AFileThatAnotherHolderHasLockedIsLeftAlone)
{
    std::ofstream(m_root / "Testbat.BAT") << "in use";
    // A flock lock belongs to the open file description. A lock taken through this separate open
    // therefore conflicts with another open of the file even within one process, and a read-only
    // descriptor is enough to take it exclusively.
    const int holder = open((m_root / "Testbat.BAT").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    vcl::TStringList list;
    ListOf(list, { u"EXIT" });
    EXPECT_EQ(FailureOf(list, Path("Testbat.BAT")),
        "EFCreateError: ファイル \"" + (m_root / "Testbat.BAT").string()
            + "\" を作成できません。プロセスはファイルにアクセスできません。別のプロセスが使用中です");
    close(holder);
    // The content shows that the file was not truncated before the lock was found to be taken.
    EXPECT_EQ(ReadBytes(m_root / "Testbat.BAT"), "in use");
}

TEST_F(SaveToFile, FailuresToCreateNameTheFullPathAndTheCause)
{
    fs::create_directory(m_root / "locked");
    // Everyone may list and enter the folder but nobody may write to it, so creating a file there
    // fails for a user other than root, while the existence check at the end still works.
    fs::permissions(m_root / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
            | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(m_root / "open");
    // The folder is writable and only the file in it is not, so the refusal in that row can come
    // only from the file's own permissions.
    fs::permissions(m_root / "open", fs::perms::all);
    std::ofstream(m_root / "open" / "Testbat.BAT") << "read-only";
    fs::permissions(m_root / "open" / "Testbat.BAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(m_root / "Testbat.BAT");

    const String root = Path("");
    const struct {
        const char* label;
        String fileName;
        bool unprivileged;
        std::string cause;
    } rows[] = {
        { "directory not writable", root + u"locked/Testbat.BAT", true, "アクセスが拒否されました" },
        { "file read-only", root + u"open/Testbat.BAT", true, "アクセスが拒否されました" },
        { "path is a directory", root + u"Testbat.BAT", false, "アクセスが拒否されました" },
        { "directory missing", root + u"missing/Testbat.BAT", false, "指定されたパスが見つかりません" },
        { "name with a lone surrogate", root + u"Test\xD800.BAT", false,
            "ファイル名、ディレクトリ名、またはボリューム ラベルの構文が間違っています" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        vcl::TStringList list;
        ListOf(list, { u"EXIT" });
        // Only the two permission rows need to leave root behind; the other three causes hold for
        // root as well.
        const std::string failure = row.unprivileged ? InChild([&] { return FailureOf(list, row.fileName); }, true)
                                                     : FailureOf(list, row.fileName);
        EXPECT_EQ(failure, "EFCreateError: ファイル \"" + vcl::ToUtf8(row.fileName) + "\" を作成できません。" + row.cause);
    }
    EXPECT_FALSE(fs::exists(m_root / "locked" / "Testbat.BAT"));
    // The refused save must not have emptied the file.
    EXPECT_EQ(ReadBytes(m_root / "open" / "Testbat.BAT"), "read-only");
}

// Whatever is at the name, it is never followed, emptied or blocked on: only a plain file of
// one name is written, and anything else stays exactly as it was.
TEST_F(SaveToFile, OnlyAPlainFileOfOneNameIsWritten)
{
    const fs::path outside = MakeOutside();
    const struct {
        const char* label;
        std::function<bool(const fs::path&)> make;  // false where this system cannot make it
        std::string cause;
        std::function<void(const fs::path&)> unchanged;
    } rows[] = {
        { "symbolic link to a file",
            [&](const fs::path& at) { fs::create_symlink(outside / "precious", at); return true; }, "シンボリック リンクです",
            [&](const fs::path& at) {
                EXPECT_TRUE(fs::is_symlink(at));
                EXPECT_EQ(ReadBytes(outside / "precious"), "keep me");
            } },
        { "dangling symbolic link",
            [&](const fs::path& at) { fs::create_symlink(outside / "created", at); return true; }, "シンボリック リンクです",
            [&](const fs::path& at) {
                EXPECT_TRUE(fs::is_symlink(at));
                EXPECT_FALSE(fs::exists(outside / "created"));
            } },
        { "hard link", [&](const fs::path& at) { fs::create_hard_link(outside / "hard", at); return true; },
            "ほかの名前 (ハード リンク) も持つファイルです",
            [&](const fs::path&) { EXPECT_EQ(ReadBytes(outside / "hard"), "second name"); } },
        { "FIFO", [](const fs::path& at) { return mkfifo(at.c_str(), 0666) == 0; }, "通常のファイルではありません (FIFO やデバイスなど)",
            [](const fs::path& at) { EXPECT_TRUE(fs::is_fifo(at)); } },
        { "character device", [](const fs::path& at) { return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
            "通常のファイルではありません (FIFO やデバイスなど)",
            [](const fs::path& at) { EXPECT_TRUE(fs::is_character_file(at)); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row gets a folder of its own, so what one row leaves at the name cannot affect the
        // next.
        const fs::path folder = m_root / row.label;
        fs::create_directory(folder);
        const fs::path at = folder / "Testbat.BAT";
        if (!row.make(at)) {
            // mknod needs root and a file system that allows devices.
            std::cout << row.label << " skipped: " << std::strerror(errno) << "\n";
            continue;
        }
        vcl::TStringList list;
        ListOf(list, { u"EXIT" });
        const String fileName = win32::FromFileName(at.string());
        EXPECT_EQ(FailureOf(list, fileName), "EFCreateError: ファイル \"" + vcl::ToUtf8(fileName) + "\" を作成できません。" + row.cause);
        row.unchanged(at);
    }
    // The ordinary file beside them is still created, and emptied when it exists.
    vcl::TStringList list;
    ListOf(list, { u"EXIT" })->SaveToFile(Path("Testbat.BAT"));
    EXPECT_EQ(ReadBytes(m_root / "Testbat.BAT"), "EXIT\r\n");
}

// Made anew, the file is never one that stood at the name: whatever was there goes (a link
// itself, not what it leads to), and only a folder stops it.
TEST_F(SaveToFile, ANewFileTakesThePlaceOfWhateverStoodAtTheName)
{
    const fs::path outside = MakeOutside();
    const struct {
        const char* label;
        std::function<void(const fs::path&)> make;
        std::string failure; // empty where the file is made
        std::function<void(const fs::path&)> unchanged;
    } rows[] = {
        { "nothing there", [](const fs::path&) {}, "", [](const fs::path&) {} },
        { "an older, longer file", [](const fs::path& at) { std::ofstream(at) << std::string(5000, 'x'); }, "",
            [](const fs::path&) {} },
        { "symbolic link to a file", [&](const fs::path& at) { fs::create_symlink(outside / "precious", at); }, "",
            [&](const fs::path&) { EXPECT_EQ(ReadBytes(outside / "precious"), "keep me"); } },
        { "dangling symbolic link", [&](const fs::path& at) { fs::create_symlink(outside / "created", at); }, "",
            [&](const fs::path&) { EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "created"))); } },
        { "hard link", [&](const fs::path& at) { fs::create_hard_link(outside / "hard", at); }, "",
            [&](const fs::path&) {
                // Removing the name that was replaced must leave the original with its content and
                // take its link count from two back to one.
                EXPECT_EQ(ReadBytes(outside / "hard"), "second name");
                EXPECT_EQ(fs::hard_link_count(outside / "hard"), 1u);
            } },
        { "FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }, "", [](const fs::path&) {} },
        { "a folder", [](const fs::path& at) { fs::create_directory(at); }, "アクセスが拒否されました",
            [](const fs::path& at) { EXPECT_TRUE(fs::is_directory(fs::symlink_status(at))); } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path folder = m_root / row.label;
        fs::create_directory(folder);
        const fs::path at = folder / "Testbat.BAT";
        row.make(at);
        // lstat describes a link itself, not its target. The open that follows refuses symbolic
        // links through O_NOFOLLOW, so held is -1 for both link rows and when nothing is there;
        // O_NONBLOCK keeps it from waiting for a writer on the FIFO.
        struct stat before {};
        lstat(at.c_str(), &before);
        // Held open, what stood there keeps its inode, which the new file then cannot reuse.
        const int held = open(at.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        vcl::TStringList list;
        ListOf(list, { u"EXIT" });
        const String fileName = win32::FromFileName(at.string());
        // Only EFCreateError is caught, so an exception of another class escapes and fails the
        // test. An empty string afterwards means that the save went through.
        std::string failure;
        try {
            list.SaveToNewFile(fileName);
        } catch (const vcl::EFCreateError& error) {
            failure = vcl::ToUtf8(error.Message());
        }
        if (row.failure.empty()) {
            EXPECT_EQ(failure, "");
            struct stat after {};
            ASSERT_EQ(lstat(at.c_str(), &after), 0);
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(after.st_nlink, 1u);
            // Inode numbers can be compared only while the old object is held open; once it is
            // freed, its number may be given to the new file.
            if (held >= 0) {
                EXPECT_NE(after.st_ino, before.st_ino) << "the file that stood there was opened";
            }
            // The old file has lost this name but can still be reached through held. An unchanged
            // size, 5000 bytes in the longer-file row, shows that it was not truncated on the way.
            if (held >= 0 && S_ISREG(before.st_mode)) {
                struct stat old {};
                ASSERT_EQ(fstat(held, &old), 0);
                EXPECT_EQ(old.st_size, before.st_size) << "the file that stood there was written";
            }
            EXPECT_EQ(ReadBytes(at), "EXIT\r\n");
        } else {
            EXPECT_EQ(failure, "ファイル \"" + at.string() + "\" を作成できません。" + row.failure);
        }
        row.unchanged(at);
        if (held >= 0)
            close(held);
    }
}

TEST_F(SaveToFile, ARelativeNameIsShownInFull)
{
    // A folder at the name makes the save fail whichever user runs the test.
    fs::create_directory(m_root / "Testbat.BAT");
    const fs::path previous = fs::current_path();
    // The current directory is shared by the whole process, so it is put back before the result is
    // checked.
    fs::current_path(m_root);
    vcl::TStringList list;
    const std::string failure = FailureOf(*ListOf(list, { u"EXIT" }), u"Testbat.BAT");
    fs::current_path(previous);
    EXPECT_EQ(failure, "EFCreateError: ファイル \"" + (m_root / "Testbat.BAT").string() + "\" を作成できません。アクセスが拒否されました");
}

TEST_F(SaveToFile, AFullDiskIsAWriteErrorAndTheFileIsClosed)
{
    // A file system of one page, filled up, in a mount namespace of the child's own.
    const fs::path full = m_root / "full";
    fs::create_directory(full);
    const std::string result = InChild([&]() -> std::string {
        // Making the mounts private, recursively, keeps the tmpfs from spreading to the parent's
        // namespace. Where a step is not permitted, the reason goes back with the prefix "skip: ",
        // which the parent turns into a skipped test.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") != 0)
            return std::string("skip: no private tmpfs: ") + std::strerror(errno);
        // These 4096 bytes use up the only page, so the file under test can still be created but
        // has no room for data.
        std::ofstream(full / "filler") << std::string(4096, 'x');
        vcl::TStringList list;
        ListOf(list, { u"Quillmark.exe", u"EXIT" });
        // Counted once the filler is closed and the list is built, so a difference afterwards can
        // come only from the save.
        const int descriptors = OpenDescriptors();
        std::string failure = FailureOf(list, win32::FromFileName((full / "Testbat.BAT").string()));
        if (OpenDescriptors() != descriptors)
            failure += " (a descriptor left open)";
        return failure;
    }, false);
    if (result.starts_with("skip: "))
        GTEST_SKIP() << result;
    EXPECT_EQ(result, "EWriteError: ファイル \"" + (full / "Testbat.BAT").string()
            + "\" への書き込みでエラーが発生しました。ディスクに十分な空き領域がありません");
}

TEST_F(SaveToFile, AWriteCutShortLeavesTheFileShortAndReportsIt)
{
    // A size limit makes write() stop part-way on an ordinary file, as a disk that fills up does.
    std::ofstream(m_root / "Testbat.BAT") << std::string(100, 'x');
    const std::string outcome = InChild([&] {
        // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit
        // fails with an error that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        // The text is 21 bytes long: 15 for the first line and 6 for the second. With a limit of
        // 10, only "Quillmark." fits and the rest is refused.
        const rlimit limit { 10, 10 };
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("no limit");
        vcl::TStringList list;
        ListOf(list, { u"Quillmark.exe", u"EXIT" });
        const int descriptors = OpenDescriptors();
        std::string failure = FailureOf(list, Path("Testbat.BAT"));
        return failure + (OpenDescriptors() == descriptors ? "" : " (descriptor left open)");
    }, false);
    EXPECT_EQ(outcome, "EWriteError: ファイル \"" + (m_root / "Testbat.BAT").string()
            + "\" への書き込みでエラーが発生しました。ファイル サイズが制限を超えているため、操作を完了できませんでした");
    // Exactly the 10 permitted bytes remain and none of the earlier 100 x's, so the old content
    // was dropped before writing began.
    EXPECT_EQ(ReadBytes(m_root / "Testbat.BAT"), "Quillmark.");
}

}
