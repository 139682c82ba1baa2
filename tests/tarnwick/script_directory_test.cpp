#include "ScriptDirectory.h"
#include "scratch_dir.h"

#include "vcl/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    std::string folder;
    std::string error;
};

// Runs the rule in a child process with the environment given and, where an unprivileged
// identity is given, as that user: root may create files anywhere, so a folder the user
// cannot write is only seen as such by somebody else.
Outcome RunRule(const std::string& programDirectory, const std::optional<std::string>& dataHome,
    const std::string& home, const passwd* user)
{
    int channel[2];
    if (pipe(channel) != 0)
        return { {}, "no pipe" };
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (dataHome)
            setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", home.c_str(), 1);
        if (user && (setgroups(0, nullptr) != 0 || setresgid(user->pw_gid, user->pw_gid, user->pw_gid) != 0
                || setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0))
            _exit(2);
        std::string answer;
        try {
            answer = "folder:" + ToUtf8(ScriptDirectory(FromUtf8(programDirectory)));
        } catch (const Exception& error) {
            answer = "error:" + ToUtf8(error.Message());
        }
        const bool written = write(channel[1], answer.data(), answer.size()) == ssize_t(answer.size());
        _exit(written ? 0 : 3);
    }
    close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(count));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return { {}, "the child failed with status " + std::to_string(status) };
    if (answer.starts_with("folder:"))
        return { answer.substr(7), {} };
    return { {}, answer.substr(answer.find(':') + 1) };
}

fs::perms ModeOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

}

TEST(ScriptDirectory, SystemWideFoldersAreThoseInsideUsr)
{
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
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "needs root and the unprivileged user nobody, so that a folder can be unwritable for one of them";
    ScratchDir scratch;
    const fs::path root = scratch.Path();
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
            | fs::perms::others_read | fs::perms::others_exec);
    const fs::path program = root / "bin";
    const fs::path home = root / "home";
    const fs::path rootHome = root / "root-home";
    const fs::path locked = root / "locked";
    for (const fs::path& folder : { program, home, rootHome, locked })
        fs::create_directories(folder);
    for (const fs::path& folder : { program, locked })
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    WriteBytes(root / "file", "not a folder");
    const std::string programDirectory = program.string() + "/";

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
            EXPECT_EQ(ModeOf(made), fs::perms::owner_all);
            struct stat status {};
            ASSERT_EQ(stat(made.c_str(), &status), 0);
            EXPECT_EQ(status.st_uid, row.user ? row.user->pw_uid : 0u);
        }
    }
    EXPECT_TRUE(fs::is_empty(program));
    EXPECT_TRUE(fs::is_empty(locked));
}
