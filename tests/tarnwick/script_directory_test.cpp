/*
 * Tests which folder the script goes to and which folders are trusted for it. The checks need real
 * users, since root passes permission checks that would stop others: the test process stays root
 * and arranges folders, owners and modes, and a child process takes on the user's identity and
 * runs the rule. The child hands back one string, in which either a folder, an error or a reason
 * for distrust is found. Both large tests are tables whose rows state the arrangement and the
 * exact text expected, and they skip where the users cannot be had.
 */
#include "ScriptDirectory.h"
#include "child_process.h"
#include "local_users.h"
#include "scratch_dir.h"

#include "vcl/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

// One of the two is filled, or neither: an unknown program path gives an empty folder without an
// error.
struct Outcome {
    std::string folder;
    std::string error;
};

// Runs the rule with the environment given and, where an unprivileged identity is given, as
// that user.
Outcome RunRule(const std::string& programDirectory, const std::optional<std::string>& dataHome,
    const std::string& home, const passwd* user)
{
    // The environment and the identity are changed in the child only, so the next row starts from
    // an unchanged root process.
    const std::string answer = RunInChildProcess([&]() -> std::string {
        if (dataHome)
            setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", home.c_str(), 1);
        // The groups go first and the user id last, because a process that has given up root may
        // no longer change its groups. Setting the real, effective and saved ids together leaves
        // no way back to root.
        if (user && (setgroups(0, nullptr) != 0 || setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0
                || setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0))
            return "(the child could not become " + std::string(user->pw_name) + ")";
        try {
            // The prefix tells a folder from an error on the way back. For "folder:/a/" the seven
            // characters of the prefix are cut off and "/a/" remains.
            return "folder:" + ToUtf8(ScriptDirectory(FromUtf8(programDirectory)));
        } catch (const Exception& error) {
            return "error:" + ToUtf8(error.Message());
        }
    });
    if (answer.starts_with("folder:"))
        return { answer.substr(7), {} };
    if (answer.starts_with("error:"))
        return { {}, answer.substr(6) };
    // An answer without a prefix is the child's own failure. It goes into the error, so that the
    // row fails and shows it.
    return { {}, answer };
}

// The mask includes the set-id and sticky bits, so a comparison with owner_all holds for exactly
// 0700.
fs::perms ModeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

}

TEST(ScriptDirectory, SystemWideFoldersAreThoseInsideUsr)
{
    // "/usrlocal/bin/" begins with the same letters but is another folder, and
    // "/home/user/usr/bin/" has usr further down; neither may count as inside /usr.
    const struct {
        const char16_t* directory;
        bool systemWide;
    } rows[] = {
        { u"/usr/bin/", true },
        { u"/usr/local/bin/", true },
        { u"/usr/lib/x86_64-linux-gnu/x/", true },
        { u"/usrlocal/bin/", false },
        { u"/home/user/usr/bin/", false },
        { u"/opt/Tarnwick/", false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.directory));
        EXPECT_EQ(ScriptDirectorySystem::IsSystemWide(row.directory), row.systemWide);
    }
}

TEST(ScriptDirectory, TheProgramFolderWhereItCanBeUsedElseTheUsersOwn)
{
    // getpwnam returns storage that a later lookup may overwrite. The rows keep this pointer, so
    // this process must not look up another user until they are done.
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "needs root and the unprivileged user nobody, so that a folder can be unwritable for one of them";
    ScratchDir scratch;
    const fs::path root = scratch.Path();
    // mkdtemp makes the folder 0700, which would keep nobody from reaching anything inside. With
    // 0755 that user can pass through but not write.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = root / "bin";
    const fs::path home = root / "home";
    const fs::path rootHome = root / "root-home";
    const fs::path locked = root / "locked";
    for (const fs::path& folder : { program, home, rootHome, locked })
        fs::create_directories(folder);
    // Set explicitly, because the umask may have taken bits away when the folders were made.
    for (const fs::path& folder : { program, locked })
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    // Only this home is given to nobody. The program folder, the locked one and root's home stay
    // with root, so nobody cannot write there.
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    WriteBytes(root / "file", "not a folder");
    // Ends in a slash, like the folders expected in the rows, because the answer is compared as a
    // whole.
    const std::string programDirectory = program.string() + "/";

    // A null user leaves the child as root. The folders are shared by the rows and run in order,
    // so ~/.local/share/Tarnwick, made by the row without XDG_DATA_HOME, is already there for the
    // row with a relative one. The folders under "made" are checked for mode and owner after the
    // row.
    const struct {
        const char* label;
        const passwd* user;
        std::string programDirectory;
        std::optional<std::string> dataHome;
        fs::path home;
        std::string folder;
        std::vector<fs::path> made;
        std::string error;
    } rows[] = {
        { "a folder the user can write, outside /usr: the program folder", nullptr, programDirectory,
            (home / "data").string(), rootHome, programDirectory, {}, {} },
        { "not writable for the user: the data folder", nobody, programDirectory, (home / "data").string(), home,
            (home / "data/Tarnwick/").string(), { home / "data", home / "data/Tarnwick" }, {} },
        { "no XDG_DATA_HOME: ~/.local/share", nobody, programDirectory, std::nullopt, home,
            (home / ".local/share/Tarnwick/").string(),
            { home / ".local", home / ".local/share", home / ".local/share/Tarnwick" }, {} },
        { "a relative XDG_DATA_HOME counts for nothing", nobody, programDirectory, "relative/data", home,
            (home / ".local/share/Tarnwick/").string(), {}, {} },
        { "inside /usr, even for root who may write there", nullptr, "/usr/bin/", (rootHome / "data").string(),
            rootHome, (rootHome / "data/Tarnwick/").string(), { rootHome / "data/Tarnwick" }, {} },
        { "the data folder cannot be made: a file on the way", nullptr, "/usr/bin/", (root / "file/data").string(),
            rootHome, {}, {}, "ファイル \"" + (root / "file/data/Tarnwick").string() + "\" を作成できません。指定されたパスが見つかりません" },
        { "the data folder cannot be made: no right to", nobody, programDirectory, (locked / "data").string(), home,
            {}, {}, "ファイル \"" + (locked / "data/Tarnwick").string() + "\" を作成できません。アクセスが拒否されました" },
        { "the executable's path unknown: left to the script writer's own error", nobody, "",
            (home / "data").string(), home, "", {}, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Outcome outcome = RunRule(row.programDirectory, row.dataHome, row.home.string(), row.user);
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_EQ(outcome.folder, row.folder);
        for (const fs::path& made : row.made) {
            SCOPED_TRACE(made.string());
            // Each folder made on the way is checked, not just the last: for home/data/Tarnwick/
            // both "data" and "Tarnwick" must be 0700.
            EXPECT_EQ(ModeOf(made), fs::perms::owner_all);
            struct stat status {};
            ASSERT_EQ(stat(made.c_str(), &status), 0);
            // A row without a user ran as root, so its folders must belong to uid 0.
            EXPECT_EQ(status.st_uid, row.user ? row.user->pw_uid : 0u);
        }
    }
    // Nothing may stay behind from finding out whether a folder can be written, not even in the
    // program folder that the first row chose.
    EXPECT_TRUE(fs::is_empty(program));
    EXPECT_TRUE(fs::is_empty(locked));
}

namespace {

// Who owns an entry that a row of the rule of trust arranges.
enum class Holder { Self, Other, Root };
// Its group: the owner's own, one the user shares with the other user, or one the user alone is in.
enum class Team { Owners, Shared, Alone };

// Entries are made one by one in the order given, so a folder has to come before what lies inside
// it. A path ending in "file" becomes a plain file.
struct Entry {
    std::string path; // under the row's folder
    mode_t mode; // a folder's; 0 for a link
    Holder owner { Holder::Self };
    Team group { Team::Owners };
    std::string linkTo {}; // a link's target, "{root}" for the row's folder
};

// An empty reason means that the folder is trusted; otherwise the whole message must match.
struct TrustRow {
    const char* label;
    std::vector<Entry> entries;
    std::string judged; // the folder judged, under the row's folder
    ScriptDirectorySystem::Owner owner;
    std::string reason; // "{root}" for the row's folder, "{other}" and "{shared}" for the names made
};

// The search goes on behind the inserted text, so a value that contains its own placeholder does
// not loop. With {root} as /tmp/x, "{root}/own" becomes "/tmp/x/own".
std::string Expanded(std::string text, const std::map<std::string, std::string>& names)
{
    for (const auto& [from, to] : names)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

// Runs the rule on a folder as the user given, in a child process: what comes back.
std::string DistrustAs(const localusers::User& who, const std::string& folder, ScriptDirectorySystem::Owner owner)
{
    // Becoming the user cannot be undone, hence the child. Its failure text is not empty, so it
    // cannot pass for a trusted folder.
    return RunInChildProcess([&]() -> std::string {
        if (!localusers::BecomeUser(who))
            return "(the child could not become the user)";
        return ToUtf8(ScriptDirectorySystem::Distrust(FromUtf8(folder), owner));
    });
}

}

TEST(ScriptDirectory, AFolderIsTrustedWhereNoOtherUserCanChangeItOrAFolderAboveIt)
{
    if (const std::string why = localusers::CannotMakeUsers(); !why.empty())
        GTEST_SKIP() << why;
    // Names of this test's own, kept for later runs, so that a run beside another one (on a
    // machine shared by several checkouts) never loses its users half-way.
    const std::string team = "tarnwick-sd-team", solo = "tarnwick-sd-solo";
    // Each step is tried only if the one before succeeded, so a value in "other" means that the
    // groups and the first user exist as well.
    const bool groups = localusers::MakeGroup(team) && localusers::MakeGroup(solo);
    // In both groups, while the other user joins only the team. That makes the team a group with
    // another member and leaves this user alone in the second one.
    const std::optional<localusers::User> self = groups ? localusers::MakeUser("tarnwick-sd-user", { team, solo }) : std::nullopt;
    const std::optional<localusers::User> other = self ? localusers::MakeUser("tarnwick-sd-other", { team }) : std::nullopt;
    const std::optional<gid_t> shared = localusers::FindGroup(team);
    const std::optional<gid_t> alone = localusers::FindGroup(solo);
    if (!other || !shared || !alone)
        GTEST_SKIP() << "useradd or groupadd could not make the users and groups of the test";

    using ScriptDirectorySystem::Owner;
    // The sticky bit keeps others from renaming or deleting an entry, but not from adding one. So
    // "tmp/own/" in root's 01777 folder is trusted, while "tmp/" itself is not, and neither is
    // "tmp/data/Tarnwick/", whose first missing name anyone could take. A folder that does not
    // exist yet is judged by the nearest one above it that does, and there root's folder will do
    // even for Owner::UserOnly.
    const TrustRow rows[] = {
        { "the user's own folder", { { "own", 0755 } }, "own/", Owner::UserOrAdministrator, "" },
        { "the user's own folder, for the user's folder", { { "own", 0700 } }, "own/", Owner::UserOnly, "" },
        { "root's folder serves as a program folder", { { "install", 0755, Holder::Root } }, "install/",
            Owner::UserOrAdministrator, "" },
        { "root's folder is not the user's own", { { "install", 0755, Holder::Root } }, "install/", Owner::UserOnly,
            "フォルダー \"{root}/install\" はほかのユーザー (root) が所有しています" },
        { "another user's folder", { { "theirs", 0755, Holder::Other } }, "theirs/", Owner::UserOrAdministrator,
            "フォルダー \"{root}/theirs\" はほかのユーザー ({other}) が所有しています" },
        { "writable by all", { { "open", 0777 } }, "open/", Owner::UserOrAdministrator,
            "フォルダー \"{root}/open\" にはすべてのユーザーが書き込めます" },
        { "sticky does not help the folder itself", { { "tmp", 01777 } }, "tmp/", Owner::UserOrAdministrator,
            "フォルダー \"{root}/tmp\" にはすべてのユーザーが書き込めます" },
        { "group-writable, the group has another member", { { "team", 02775, Holder::Self, Team::Shared } }, "team/",
            Owner::UserOrAdministrator, "フォルダー \"{root}/team\" にはグループ {shared} のほかのメンバーも書き込めます" },
        { "group-writable, the user alone in the group", { { "solo", 0775, Holder::Self, Team::Alone } }, "solo/",
            Owner::UserOrAdministrator, "" },
        { "group-writable, the user's own group", { { "mine", 0775 } }, "mine/", Owner::UserOnly, "" },
        { "inside a sticky folder that all may write", { { "tmp", 01777, Holder::Root }, { "tmp/own", 0700 } }, "tmp/own/",
            Owner::UserOnly, "" },
        { "inside a folder that all may write, not sticky", { { "open", 0777, Holder::Root }, { "open/own", 0700 } },
            "open/own/", Owner::UserOrAdministrator, "フォルダー \"{root}/open\" にはすべてのユーザーが書き込めます" },
        { "inside another user's folder", { { "theirs", 0755, Holder::Other }, { "theirs/own", 0700 } }, "theirs/own/",
            Owner::UserOrAdministrator, "フォルダー \"{root}/theirs\" はほかのユーザー ({other}) が所有しています" },
        { "inside a folder of a group with another member",
            { { "team", 02775, Holder::Self, Team::Shared }, { "team/own", 0700 } }, "team/own/", Owner::UserOnly,
            "フォルダー \"{root}/team\" にはグループ {shared} のほかのメンバーも書き込めます" },
        { "reached through a link of the user's", { { "own", 0755 }, { "via", 0, Holder::Self, Team::Owners, "{root}/own" } },
            "via/", Owner::UserOrAdministrator, "" },
        { "reached through a link of another user", { { "own", 0755 }, { "via", 0, Holder::Other, Team::Owners, "{root}/own" } },
            "via/", Owner::UserOrAdministrator, "シンボリック リンク \"{root}/via\" はほかのユーザー ({other}) が所有しています" },
        { "a link is not the user's folder itself", { { "own", 0700 }, { "via", 0, Holder::Self, Team::Owners, "own" } },
            "via/", Owner::UserOnly, "\"{root}/via\" はフォルダーではなくシンボリック リンクです" },
        { "a link on the way is judged where it leads",
            { { "theirs", 0777, Holder::Other }, { "theirs/own", 0700 }, { "via", 0, Holder::Self, Team::Owners, "theirs" } },
            "via/own/", Owner::UserOnly, "フォルダー \"{root}/theirs\" はほかのユーザー ({other}) が所有しています" },
        { "a relative link up and down again", { { "a", 0755 }, { "a/b", 0755 }, { "a/up", 0, Holder::Self, Team::Owners, "../a/b" } },
            "a/up/", Owner::UserOrAdministrator, "" },
        { "a folder to be made in the user's own", { { "own", 0700 } }, "own/data/Tarnwick/", Owner::UserOnly, "" },
        { "a folder to be made in root's", { { "install", 0755, Holder::Root } }, "install/Tarnwick/", Owner::UserOnly, "" },
        { "a folder to be made where all may write", { { "tmp", 01777, Holder::Root } }, "tmp/data/Tarnwick/",
            Owner::UserOnly, "フォルダー \"{root}/tmp\" にはすべてのユーザーが書き込めます" },
        { "a folder to be made in another user's", { { "theirs", 0700, Holder::Other } }, "theirs/Tarnwick/", Owner::UserOnly,
            "フォルダー \"{root}/theirs\" はほかのユーザー ({other}) が所有しています" },
        { "a file on the way: judged up to the folder before it", { { "own", 0700 }, { "own/file", 0600 } },
            "own/file/Tarnwick/", Owner::UserOnly, "" },
    };
    // Root's uid is 0, and so is its own group in the function below.
    const auto ownerOf = [&](Holder holder) { return holder == Holder::Self ? self->uid : holder == Holder::Other ? other->uid : 0u; };
    // A shared or lone group is chosen first, whoever the owner is; otherwise the entry gets the
    // group of its owner.
    const auto groupOf = [&](const Entry& entry) {
        return entry.group == Team::Shared ? *shared
            : entry.group == Team::Alone   ? *alone
            : entry.owner == Holder::Self  ? self->gid
            : entry.owner == Holder::Other ? other->gid
                                           : 0u;
    };
    for (const TrustRow& row : rows) {
        SCOPED_TRACE(row.label);
        // A new folder for each row, since many rows use the same names with other owners and
        // modes.
        ScratchDir scratch;
        const fs::path root = scratch.Path();
        // The user must be able to pass through the scratch folder, which mkdtemp closed to all
        // but root. 0755 allows that without making it a folder that others can write, which would
        // itself be a reason for distrust.
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        const std::map<std::string, std::string> names { { "{root}", root.string() }, { "{other}", other->name },
            { "{shared}", team } };
        for (const Entry& entry : row.entries) {
            const fs::path path = root / entry.path;
            if (!entry.linkTo.empty()) {
                // "{root}/own" becomes an absolute target, while "own" and "../a/b" are left
                // relative and are resolved from the folder that holds the link.
                fs::create_symlink(Expanded(entry.linkTo, names), path);
            } else if (entry.path.ends_with("file")) {
                WriteBytes(path, "a file");
            } else {
                fs::create_directory(path);
            }
            // lchown changes the link itself; chown would follow it and give its target a new
            // owner, and then the rows about a link's owner would test something else.
            ASSERT_EQ(lchown(path.c_str(), ownerOf(entry.owner), groupOf(entry)), 0) << path;
            // chmod follows links, so the 0 given for a link would take every right from the
            // folder it leads to. For the rest the mode is set here because the umask limits it at
            // creation.
            if (entry.linkTo.empty()) {
                ASSERT_EQ(chmod(path.c_str(), entry.mode), 0) << path;
            }
        }
        // The folder is passed with its closing slash, while the messages name it without one:
        // "own/" is judged, and a reason would read "{root}/own".
        EXPECT_EQ(DistrustAs(*self, (root / row.judged).string(), row.owner), Expanded(row.reason, names));
    }
}
