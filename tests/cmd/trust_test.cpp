// What another local user can put in the interpreter's way: scripts, redirection targets and
// programs that they own or can change. The interpreter runs as a user the test makes, beside
// a second user and a group the two share.

#include "BatchRun.h"
#include "local_users.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace batchtest;

// Names of this process's own, so that runs side by side neither share nor remove each other's.
const std::string Suffix = std::to_string(getpid());
// The interpreter runs under this account, so trust is judged from its point of view.
const std::string UserName = "bcmd-user-" + Suffix;
// Owns what is planted in the cases. Its name also appears in the expected messages.
const std::string OtherName = "bcmd-other-" + Suffix;
// Both users are members, so write permission for this group lets the other user in.
const std::string SharedGroup = "bcmd-share-" + Suffix;

// Make turns these into numeric ids, since the accounts do not exist yet when the table is built.
enum class Who { Root, User, Other };
// Script differs from File in where its bytes come from: a Script gets the case's script text, a
// File the entry's own content.
enum class Kind { Folder, File, Script, Link, HardLink, Fifo };

// One thing the case puts on disk, below the scratch folder, in the order given. A folder's
// or a file's group is its owner's own, or the shared group where shared is set. content is a
// file's bytes, a link's target or the existing file a hard link names.
struct Entry {
    Kind kind;
    // A parent folder or the target of a hard link needs an earlier entry, because Make creates
    // nothing on the way.
    std::string path;
    Who owner;
    // Set exactly, without the umask. Link and HardLink entries ignore it.
    mode_t mode { 0644 };
    std::string content {};
    bool shared { false };
};

// One row: what lies on disk, the script's text, where it runs and what must come of it.
struct TrustCase {
    const char* name;
    // Has to contain a Script entry or a link whose path ends in .bat, for that is how the test
    // finds what to run.
    std::vector<Entry> entries;
    std::string script;
    // The current directory of the run, below the scratch folder. It need not be the folder that
    // holds the script.
    std::string directory;
    int exitCode;
    // Texts that must occur in stderr. An empty list demands an empty stderr.
    std::vector<std::string> errorContains;
    // Paths below the scratch folder and their exact content.
    std::vector<std::pair<std::string, std::string>> files = {};
    std::vector<std::string> absent = {};
    // The exact stdout, so a row that leaves it out expects no output at all. The rows with
    // programs use it to tell which copy ran.
    std::string out = {};
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

// A one-line script that leaves proof of having run. Where a script must be refused, ran.txt has
// to be absent, which shows that not even the first line was carried out.
const std::string Ran = "CD>@ROOT@/mine/ran.txt\r\n";
// The pieces of message below are joined in the rows: the refused path, this text, then the file
// or folder to blame and the reason.
const std::string RunRefused = "を実行しません。ほかのユーザーが変更できます: ";
const std::string NotWritten = "には書き込みません。";
// Holds the account's name, so it has to be defined after OtherName.
const std::string OtherOwns = "はほかのユーザー (" + OtherName + ") が所有しています";
const std::string AllWrite = "にはすべてのユーザーが書き込めます";
// Speaks of other members because group write permission alone is no reason to refuse: a 0664
// script of the user's own group runs.
const std::string GroupWrites = "にはグループ " + SharedGroup + " のほかのメンバーも書き込めます";
// Where another user's file or link lies in wait for the user's redirection.
const std::vector<Entry> Victim = { { Kind::File, "mine/victim.txt", Who::User, 0644, "keep" } };
// Set up like /tmp: anyone may create files in it, but the sticky bit keeps users from removing or
// renaming each other's.
const Entry Sticky { Kind::Folder, "sticky", Who::Root, 01777 };
// Belongs to the user, yet the other user can write here through the shared group. The setgid bit
// makes new files take on that group.
const Entry GroupFolder { Kind::Folder, "shared", Who::User, 02775, {}, true };

// Puts the entries of the first list ahead of the second, so the victim file exists before a hard
// link to it is made. The first list is taken by value, which leaves Victim itself unchanged.
std::vector<Entry> With(std::vector<Entry> entries, const std::vector<Entry>& more)
{
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// Many rows have a neighbour that differs in one property, such as 0664 with the user's own group,
// which runs, and with the shared group, which is refused. A failed redirection sets the error
// level, but a later line that succeeds clears it: in the FIFO row the first CD fails, the second
// writes ran.txt, and the exit code is 0. The planted program without a namesake on PATH ends with
// 9009 & 0xFF = 49.
const TrustCase trustCases[] = {
    // The script and its folder.
    { "the user's script in the user's folder runs", { { Kind::Script, "mine/run.bat", Who::User } }, Ran, "mine", 0, {},
        { { "mine/ran.txt", "@ROOT@/mine\r\n" } } },
    { "a script that another user owns is refused", { { Kind::Script, "mine/run.bat", Who::Other } }, Ran, "mine", 1,
        { "\"@ROOT@/mine/run.bat\" " + RunRefused + "ファイル \"@ROOT@/mine/run.bat\" " + OtherOwns + "。\r\n" }, {},
        { "mine/ran.txt" } },
    { "a script that everyone can write is refused", { { Kind::Script, "mine/run.bat", Who::User, 0666 } }, Ran, "mine", 1,
        { RunRefused + "ファイル \"@ROOT@/mine/run.bat\" " + AllWrite }, {}, { "mine/ran.txt" } },
    { "a script that the group's other member can write is refused",
        { { Kind::Script, "mine/run.bat", Who::User, 0664, {}, true } }, Ran, "mine", 1,
        { RunRefused + "ファイル \"@ROOT@/mine/run.bat\" " + GroupWrites }, {}, { "mine/ran.txt" } },
    { "a script that only the user's own group can write runs", { { Kind::Script, "mine/run.bat", Who::User, 0664 } }, Ran,
        "mine", 0, {}, { { "mine/ran.txt", "@ROOT@/mine\r\n" } } },
    { "a script in a folder that the group's other member can write is refused",
        { GroupFolder, { Kind::Script, "shared/run.bat", Who::User } }, Ran, "mine", 1,
        { RunRefused + "フォルダー \"@ROOT@/shared\" " + GroupWrites }, {}, { "mine/ran.txt" } },
    { "the user's script in a sticky folder runs", { Sticky, { Kind::Script, "sticky/run.bat", Who::User } }, Ran, "mine",
        0, {}, { { "mine/ran.txt", "@ROOT@/mine\r\n" } } },
    { "a script planted in a sticky folder is refused", { Sticky, { Kind::Script, "sticky/run.bat", Who::Other, 0666 } },
        Ran, "mine", 1, { RunRefused + "ファイル \"@ROOT@/sticky/run.bat\" " + OtherOwns }, {}, { "mine/ran.txt" } },
    { "the user's script in a world-writable folder without the sticky bit is refused",
        { { Kind::Folder, "open", Who::Root, 0777 }, { Kind::Script, "open/run.bat", Who::User } }, Ran, "mine", 1,
        { RunRefused + "フォルダー \"@ROOT@/open\" " + AllWrite }, {}, { "mine/ran.txt" } },
    { "a script below another user's folder is refused",
        { { Kind::Folder, "theirs", Who::Other, 0755 }, { Kind::Folder, "theirs/mine", Who::User, 0755 },
            { Kind::Script, "theirs/mine/run.bat", Who::User } },
        Ran, "mine", 1, { RunRefused + "フォルダー \"@ROOT@/theirs\" " + OtherOwns }, {}, { "mine/ran.txt" } },
    { "a link to a script is judged where the script is",
        { GroupFolder, { Kind::Script, "shared/real.bat", Who::User }, { Kind::Link, "mine/run.bat", Who::User, 0, "../shared/real.bat" } },
        Ran, "mine", 1, { RunRefused + "フォルダー \"@ROOT@/shared\" " + GroupWrites }, {}, { "mine/ran.txt" } },

    // Redirection targets: a failed one ends its line with error level 1, and the script goes on.
    { "another user's link in a sticky folder is not followed",
        With(Victim, { Sticky, { Kind::Link, "sticky/TestDir.TXT", Who::Other, 0, "@ROOT@/mine/victim.txt" },
                         { Kind::Script, "mine/run.bat", Who::User } }),
        "DIR>@ROOT@/sticky/TestDir.TXT\r\nCD>>@ROOT@/mine/after.txt\r\nCD>@ROOT@/sticky/TestDir.TXT\r\n", "mine", 1,
        { "ファイル \"@ROOT@/sticky/TestDir.TXT\" " + NotWritten + "シンボリック リンクです。フォルダー \"@ROOT@/sticky\" " + AllWrite
            + "。\r\n" },
        { { "mine/victim.txt", "keep" }, { "mine/after.txt", "@ROOT@/mine\r\n" } } },
    { "another user's file in a group-writable folder is not written",
        { GroupFolder, { Kind::File, "shared/TestDir.TXT", Who::Other, 0666, "theirs" }, { Kind::Script, "mine/run.bat", Who::User } },
        "DIR>@ROOT@/shared/TestDir.TXT\r\n", "mine", 1,
        { NotWritten + "ファイル \"TestDir.TXT\" " + OtherOwns + "。フォルダー \"@ROOT@/shared\" " + GroupWrites },
        { { "shared/TestDir.TXT", "theirs" } } },
    { "another user's file in a sticky folder is not appended to",
        { Sticky, { Kind::File, "sticky/TestDir.TXT", Who::Other, 0666, "theirs" }, { Kind::Script, "mine/run.bat", Who::User } },
        "CD>>@ROOT@/sticky/TestDir.TXT\r\n", "mine", 1, { NotWritten + "ファイル \"TestDir.TXT\" " + OtherOwns },
        { { "sticky/TestDir.TXT", "theirs" } } },
    { "a second name of the user's file in a folder of others is not written",
        With(Victim, { GroupFolder, { Kind::HardLink, "shared/TestDir.TXT", Who::User, 0, "mine/victim.txt" },
                         { Kind::Script, "mine/run.bat", Who::User } }),
        "CD>@ROOT@/shared/TestDir.TXT\r\n", "mine", 1, { NotWritten + "ほかの名前 (ハード リンク) もあります" },
        { { "mine/victim.txt", "keep" } } },
    { "another user's FIFO in a sticky folder holds nothing",
        { Sticky, { Kind::Fifo, "sticky/TestDir.TXT", Who::Other, 0666 }, { Kind::Script, "mine/run.bat", Who::User } },
        "CD>@ROOT@/sticky/TestDir.TXT\r\nCD>@ROOT@/mine/ran.txt\r\n", "mine", 0, { NotWritten + "ファイル \"TestDir.TXT\" " + OtherOwns },
        { { "mine/ran.txt", "@ROOT@/mine\r\n" } } },
    { "the user's own file in a sticky folder is replaced",
        { Sticky, { Kind::File, "sticky/out.txt", Who::User, 0644, "an older and longer text" },
            { Kind::Script, "mine/run.bat", Who::User } },
        "CD>@ROOT@/sticky/out.txt\r\n", "mine", 0, {}, { { "sticky/out.txt", "@ROOT@/mine\r\n" } } },
    { "a new file in a sticky folder is made", { Sticky, { Kind::Script, "mine/run.bat", Who::User } },
        "CD>@ROOT@/sticky/new.txt\r\nCD>>@ROOT@/sticky/new.txt\r\n", "mine", 0, {},
        { { "sticky/new.txt", "@ROOT@/mine\r\n@ROOT@/mine\r\n" } } },
    { "the user's link in the user's folder is followed",
        With(Victim, { { Kind::Link, "mine/link.txt", Who::User, 0, "victim.txt" }, { Kind::Script, "mine/run.bat", Who::User } }),
        "CD>link.txt\r\n", "mine", 0, {}, { { "mine/victim.txt", "@ROOT@/mine\r\n" } } },

    // Programs in the current directory.
    { "a program planted in a sticky current directory gives way to PATH's",
        { Sticky, { Kind::File, "sticky/Quillmark", Who::Other, 0755, "#!/bin/sh\necho planted\n" },
            { Kind::Script, "mine/run.bat", Who::User } },
        "Quillmark.exe\r\n", "sticky", 0,
        { "現在のフォルダーの \"@ROOT@/sticky/Quillmark\" は実行しません。フォルダー \"@ROOT@/sticky\" " + AllWrite + "。\r\n" }, {}, {},
        "path\n" },
    { "a program in a group-writable current directory gives way to PATH's",
        { GroupFolder, { Kind::File, "shared/Quillmark", Who::User, 0775, "#!/bin/sh\necho planted\n", true },
            { Kind::Script, "mine/run.bat", Who::User } },
        "Quillmark.exe\r\n", "shared", 0, { "フォルダー \"@ROOT@/shared\" " + GroupWrites }, {}, {}, "path\n" },
    { "a planted program with none on PATH is not recognized",
        { Sticky, { Kind::File, "sticky/Planted", Who::Other, 0755, "#!/bin/sh\necho planted\n" },
            { Kind::Script, "mine/run.bat", Who::User } },
        "Planted\r\n", "sticky", 9009 & 0xFF, { "は実行しません。", "'Planted' は、内部コマンドまたは外部コマンド" } },
    { "a program in the user's current directory runs first",
        { { Kind::File, "mine/Quillmark", Who::User, 0755, "#!/bin/sh\necho mine\n" }, { Kind::Script, "mine/run.bat", Who::User } },
        "Quillmark.exe\r\n", "mine", 0, {}, {}, {}, "mine\n" },
};

// The accounts are made once for the whole suite and kept in static members, while each case gets
// a fresh scratch folder. The steps need root, for they create users and give files away.
class TrustTable : public testing::TestWithParam<TrustCase> {
protected:
    // Records why the suite cannot run instead of failing here; SetUp then skips each case with
    // that reason.
    static void SetUpTestSuite()
    {
        s_skip = localusers::CannotMakeUsers();
        if (!s_skip.empty())
            return;
        // The group comes first because both users are made as members of it.
        if (!localusers::MakeGroup(SharedGroup)) {
            s_skip = "groupadd could not make the group " + SharedGroup;
            return;
        }
        s_user = localusers::MakeUser(UserName, { SharedGroup });
        s_other = localusers::MakeUser(OtherName, { SharedGroup });
        if (!s_user || !s_other)
            s_skip = "useradd could not make the users " + UserName + " and " + OtherName;
        // Make hands files to the group with chown, which takes the number and not the name.
        s_sharedGid = localusers::FindGroup(SharedGroup).value_or(0);
    }
    static void TearDownTestSuite()
    {
        // Asks again instead of looking at s_skip, which is also set when only part of the
        // accounts could be made. That part still has to be removed.
        if (!localusers::CannotMakeUsers().empty())
            return;
        localusers::RemoveUser(UserName);
        localusers::RemoveUser(OtherName);
        localusers::RemoveGroup(SharedGroup);
    }

    void SetUp() override
    {
        // Leaves before anything is created. It also guards Make, which reads s_user and s_other
        // without checking them.
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        // Every folder above the scratch folder is root's: /tmp, sticky.
        std::string pattern = "/tmp/bcmd-trust-XXXXXX";
        // Replaces the X characters in the string itself, so root can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // mkdtemp creates the folder with 0700, which would keep the user from reaching anything
        // below it.
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        // The user runs a copy of the interpreter: the build tree may be out of the user's reach.
        fs::copy_file(TEST_BIN_DIR "/batchcmd", root / "batchcmd");
        ASSERT_EQ(chmod((root / "batchcmd").c_str(), 0755), 0);
        // Home of the files that the user alone controls. It is owned by the user so that
        // redirections in the scripts can create files here.
        Make({ Kind::Folder, "mine", Who::User, 0755 });
        Make({ Kind::Folder, "bin", Who::Root, 0755 });
        // The copy found through PATH prints "path", while those in a current directory print
        // "planted" or "mine". The scripts call it as Quillmark.exe, so the search by bare name is
        // judged as well.
        Make({ Kind::File, "bin/Quillmark", Who::Root, 0755, "#!/bin/sh\necho path\n" });
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Runs after a skipped or failed SetUp too, when root may still be empty. The error code
        // keeps a failed removal from throwing.
        if (!root.empty())
            fs::remove_all(root, ignored);
    }

    // Puts the scratch folder's path in place of @ROOT@ in scripts, link targets and expectations,
    // since mkdtemp picks the name anew for each case.
    std::string Resolve(std::string text) const
    {
        const std::string marker = "@ROOT@";
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
            text.replace(at, marker.size(), root.string());
        return text;
    }

    // Creates one entry and then gives it its owner, group and mode. The ASSERT macros return from
    // this method only, so callers that must stop have to look for a failure themselves.
    void Make(const Entry& entry, const std::string& script = {})
    {
        const fs::path path = root / entry.path;
        const uid_t uid = entry.owner == Who::Root ? 0 : entry.owner == Who::User ? s_user->uid : s_other->uid;
        const gid_t ownGid = entry.owner == Who::Root ? 0 : entry.owner == Who::User ? s_user->gid : s_other->gid;
        // Without shared, the group is the owner's own.
        const gid_t gid = entry.shared ? s_sharedGid : ownGid;
        switch (entry.kind) {
        case Kind::Folder:
            // create_directory returns false for a folder that already exists, so a path listed
            // twice fails the case.
            ASSERT_TRUE(fs::create_directory(path)) << path;
            break;
        case Kind::File:
        case Kind::Script:
            // Only the script's text has @ROOT@ replaced; a File's content is written as it
            // stands.
            WriteFile(path, entry.kind == Kind::Script ? Resolve(script) : entry.content);
            break;
        case Kind::Link:
            // The target may be absolute through @ROOT@ or relative, and a relative one counts
            // from the link's own folder: "victim.txt" in mine/link.txt means mine/victim.txt.
            fs::create_symlink(Resolve(entry.content), path);
            // Changes the owner of the link itself. The chown and chmod after the switch follow
            // links and would alter the target, hence the early return.
            ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
            return;
        case Kind::HardLink:
            fs::create_hard_link(root / entry.content, path);
            // A hard link is the same file under a second name. Setting owner or mode here would
            // change the victim too, so both stay as they are.
            return;
        case Kind::Fifo:
            // The mode is provisional; the one from the entry is set below.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
            break;
        }
        ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
        // Creation modes are cut by the umask, so the final mode is set separately. It comes after
        // chown, which can clear the set-id bits.
        ASSERT_EQ(chmod(path.c_str(), entry.mode), 0) << path;
    }

    // Runs the interpreter as the user on the case's script, in the case's folder.
    RunResult RunAsUser(const fs::path& script, const fs::path& directory)
    {
        const fs::path inPath = root / "stdin.txt";
        // Gives the run an empty standard input, so nothing can wait for a key or take an answer
        // from the terminal.
        WriteFile(inPath, {});
        // The scratch bin comes first on PATH, so Quillmark is found there. The ten seconds end a
        // run that hangs on a FIFO, and the last argument switches to the user's account;
        // otherwise the interpreter would run as root.
        return RunProgram({ (root / "batchcmd").string(), script.string() },
            { "PATH=" + (root / "bin").string() + ":/usr/bin:/bin", "LC_ALL=C.UTF-8" }, directory, inPath,
            root / "stdout.txt", root / "stderr.txt", std::chrono::seconds(10),
            [] { return localusers::BecomeUser(*s_user); });
    }

    // Stays empty until the scratch folder exists, and TearDown relies on that.
    fs::path root;
    // Empty means that the accounts are ready; otherwise it holds the reason shown for each
    // skipped case.
    static inline std::string s_skip;
    static inline std::optional<localusers::User> s_user;
    static inline std::optional<localusers::User> s_other;
    static inline gid_t s_sharedGid { 0 };
};

TEST_P(TrustTable, TrustsNothingThatAnotherUserCanChange)
{
    const TrustCase& c = GetParam();
    // The script run is the last one made, or the last link to one.
    fs::path script;
    for (const Entry& entry : c.entries) {
        // The script text is passed along with each entry, but Make uses it for Script entries
        // only.
        Make(entry, c.script);
        // The ending keeps links that serve as redirection targets, such as sticky/TestDir.TXT,
        // from being taken for the script. Where mine/run.bat links to shared/real.bat, the link
        // comes later and is what gets run.
        if (entry.kind == Kind::Script || (entry.kind == Kind::Link && entry.path.ends_with(".bat")))
            script = root / entry.path;
    }
    // A fatal failure in Make does not end this test by itself, and a run on a half-made setup
    // would give misleading results.
    ASSERT_FALSE(HasFailure());
    const RunResult result = RunAsUser(script, root / c.directory);
    EXPECT_EQ(result.exitCode, c.exitCode) << "stderr: " << result.err;
    for (const std::string& text : c.errorContains)
        EXPECT_NE(result.err.find(Resolve(text)), std::string::npos) << "stderr lacks " << Resolve(text) << ":\n" << result.err;
    // Where nothing is to be refused, the interpreter must not warn either.
    if (c.errorContains.empty()) {
        EXPECT_EQ(result.err, "");
    }
    EXPECT_EQ(result.out, c.out);
    // Covers both directions: files that must have been written, and victims that must still hold
    // their old content.
    for (const auto& [path, content] : c.files)
        EXPECT_EQ(ReadFile(root / path), Resolve(content)) << path;
    for (const std::string& path : c.absent)
        EXPECT_FALSE(fs::exists(root / path)) << path;
}

// Same naming rule as for the script table: the case names must still differ after each character
// that is not a letter or digit has become an underscore.
INSTANTIATE_TEST_SUITE_P(OtherUsers, TrustTable, testing::ValuesIn(trustCases),
    [](const testing::TestParamInfo<TrustCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}
