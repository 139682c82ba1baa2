// Tarnwick on a machine with a second local user, end to end: run as a user the test makes,
// beside another user who prepares what a user of a shared machine can (a folder shared with
// a group, a world-writable sticky folder, a user folder or a data home of theirs, a program in
// the folder Tarnwick is started from, a watcher that swaps the script and plants a link the
// moment they can). Each row ends either in the road, with the files in a folder of the user's
// own, or in the error box that names the folder and says why, with nothing made, removed or
// written; what the other user prepared, and the user's file their links lead to, stay as they
// were, and nothing of theirs runs.

#include "local_users.h"
#include "tarnwick_session.h"

#include <algorithm>
#include <functional>

using namespace e2e;

namespace {

const std::string UserName = "tarnwick-e2e-user";
const std::string OtherName = "tarnwick-e2e-other";
const std::string TeamName = "tarnwick-e2e-team";

struct Users {
    localusers::User user;
    localusers::User other;
    gid_t team {};
};

// Where the command of a row leaves its listing.
enum class Files {
    UserFolder, // $XDG_DATA_HOME/Tarnwick/, or ~/.local/share/Tarnwick/
    ProgramFolder,
    None, // the error box
};

// The folders of one row.
struct Stage {
    std::string scratch; // root's, 0755
    std::string home; // the user's, 0700, with the user's own file precious.txt in it
    std::string marks; // where whatever of the other user's ran as the user leaves its mark
    std::string program; // where Tarnwick is, ending in "/"
    std::string current; // where it is started from
    std::string dataHome; // XDG_DATA_HOME; empty for none
    bool interpreter { true };
    bool watcher { false }; // the other user watches the program folder and strikes
};

struct Row {
    const char* name;
    std::function<void(Stage&, const Users&)> arrange;
    Files files;
    // The text of the error box; {home} and {scratch} stand for the row's folders.
    std::string reason;
    // What must be as it was after every command.
    std::function<void(const Stage&)> unchanged;
    int commands { 2 };
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A file's bytes; none where it, or a folder on the way, is missing.
std::optional<std::string> bytesOf(const std::string& path)
{
    try {
        return files::readFile(path);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool present(const std::string& path)
{
    try {
        return files::exists(path);
    } catch (const std::runtime_error&) {
        return false;
    }
}

const std::string precious = "the user's own settings\n";

// The other user's script: run as the user, it adds a listing to a file among the marks.
std::string theirScript(const Stage& stage) { return "DIR>>" + stage.marks + "/their-script-ran.txt\r\nEXIT\r\n"; }

void own(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    if (::lchown(path.c_str(), uid, gid) != 0)
        files::fail("cannot give away", path);
    if (mode != 0 && ::chmod(path.c_str(), mode) != 0)
        files::fail("cannot set the mode of", path);
}

void folder(const std::string& path, uid_t uid, gid_t gid, mode_t mode)
{
    files::makeDirectories(path);
    own(path, uid, gid, mode);
}

void file(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode)
{
    files::writeFile(path, bytes, mode);
    own(path, uid, gid, mode);
}

void link(const std::string& target, const std::string& path, uid_t uid, gid_t gid)
{
    files::makeLink(target, path);
    own(path, uid, gid, 0);
}

void programsOfTheUser(Stage& stage, const Users& users)
{
    stage.program = stage.home + "/bin/";
    folder(stage.program, users.user.uid, users.user.gid, 0755);
}

void programsOfTheTeam(Stage& stage, const Users& users)
{
    stage.program = stage.scratch + "/team/";
    folder(stage.program, users.user.uid, users.team, 02775);
    file(stage.program + "notes.txt", "the team's notes\n", users.other.uid, users.other.gid, 0664);
}

void programsInAStickyFolder(Stage& stage, const Users&)
{
    stage.program = stage.scratch + "/shared/";
    folder(stage.program, 0, 0, 01777);
}

// An install of the administrator's, where the user cannot create files: the user's folder serves.
void programsOfRoot(Stage& stage, const Users&)
{
    stage.program = stage.scratch + "/opt/tarnwick/";
    folder(stage.scratch + "/opt", 0, 0, 0755);
    folder(stage.program, 0, 0, 0755);
}

void plantScriptAndLink(const Stage& stage, const std::string& folderPath, const Users& users)
{
    file(folderPath + "Testbat.BAT", theirScript(stage), users.other.uid, users.other.gid, 0666);
    link(stage.home + "/precious.txt", folderPath + "TestDir.TXT", users.other.uid, users.other.gid);
}

void preciousUnchanged(const Stage& stage)
{
    EXPECT_EQ(bytesOf(stage.home + "/precious.txt").value_or("(none)"), precious) << "the user's file was written";
}

void plantedUnchanged(const Stage& stage, const std::string& folderPath)
{
    EXPECT_EQ(bytesOf(folderPath + "Testbat.BAT").value_or("(none)"), theirScript(stage));
    const std::optional<struct stat> planted = files::status(folderPath + "TestDir.TXT");
    EXPECT_TRUE(planted && S_ISLNK(planted->st_mode)) << "the planted link is gone";
    preciousUnchanged(stage);
}

const Row rows[] = {
    { "TheUsersOwnFolder", programsOfTheUser, Files::ProgramFolder, "", preciousUnchanged },
    { "GroupWritableProgramFolder",
        [](Stage& stage, const Users& users) {
            programsOfTheTeam(stage, users);
            link(stage.home + "/precious.txt", stage.program + "TestDir.TXT", users.other.uid, users.other.gid);
        },
        Files::UserFolder, "",
        [](const Stage& stage) {
            preciousUnchanged(stage);
            EXPECT_EQ(bytesOf(stage.program + "notes.txt").value_or("(none)"), "the team's notes\n");
        } },
    { "GroupWritableProgramFolderWithAWatcher",
        [](Stage& stage, const Users& users) {
            programsOfTheTeam(stage, users);
            stage.watcher = true;
        },
        Files::UserFolder, "", preciousUnchanged, 20 },
    { "StickyProgramFolderWithAPlantedScriptAndLink",
        [](Stage& stage, const Users& users) {
            programsInAStickyFolder(stage, users);
            plantScriptAndLink(stage, stage.program, users);
        },
        Files::UserFolder, "", [](const Stage& stage) { plantedUnchanged(stage, stage.program); } },
    { "StickyProgramFolderWithAWatcher",
        [](Stage& stage, const Users& users) {
            programsInAStickyFolder(stage, users);
            stage.watcher = true;
        },
        Files::UserFolder, "", preciousUnchanged, 20 },
    { "UserFolderMadeByTheOtherUser",
        [](Stage& stage, const Users& users) {
            programsOfRoot(stage, users);
            folder(stage.home + "/.local/share/Tarnwick", users.other.uid, users.other.gid, 0777);
            plantScriptAndLink(stage, stage.home + "/.local/share/Tarnwick/", users);
        },
        Files::None,
        "フォルダー \"{home}/.local/share/Tarnwick\" にはバッチ ファイルを作成できません。フォルダー "
        "\"{home}/.local/share/Tarnwick\" はほかのユーザー (tarnwick-e2e-other) が所有しています.",
        [](const Stage& stage) { plantedUnchanged(stage, stage.home + "/.local/share/Tarnwick/"); } },
    { "UserFolderIsALink",
        [](Stage& stage, const Users& users) {
            programsOfRoot(stage, users);
            folder(stage.scratch + "/theirs", users.other.uid, users.other.gid, 0777);
            plantScriptAndLink(stage, stage.scratch + "/theirs/", users);
            link(stage.scratch + "/theirs", stage.home + "/.local/share/Tarnwick", users.user.uid, users.user.gid);
        },
        Files::None,
        "フォルダー \"{home}/.local/share/Tarnwick\" にはバッチ ファイルを作成できません。\"{home}/.local/share/Tarnwick\" "
        "はフォルダーではなくシンボリック リンクです.",
        [](const Stage& stage) { plantedUnchanged(stage, stage.scratch + "/theirs/"); } },
    { "DataHomeOfTheOtherUser",
        [](Stage& stage, const Users& users) {
            programsOfRoot(stage, users);
            folder(stage.scratch + "/theirs", users.other.uid, users.other.gid, 0755);
            folder(stage.scratch + "/theirs/data/Tarnwick", users.other.uid, users.other.gid, 0777);
            plantScriptAndLink(stage, stage.scratch + "/theirs/data/Tarnwick/", users);
            stage.dataHome = stage.scratch + "/theirs/data";
        },
        Files::None,
        "フォルダー \"{scratch}/theirs/data/Tarnwick\" にはバッチ ファイルを作成できません。フォルダー \"{scratch}/theirs\" "
        "はほかのユーザー (tarnwick-e2e-other) が所有しています.",
        [](const Stage& stage) { plantedUnchanged(stage, stage.scratch + "/theirs/data/Tarnwick/"); } },
    { "TheirQuillmarkInTheStartingFolder",
        [](Stage& stage, const Users& users) {
            programsOfTheUser(stage, users);
            stage.current = stage.scratch + "/public";
            folder(stage.current, 0, 0, 01777);
            const std::string mark = "#!/bin/sh\necho ran > " + stage.marks + "/their-quillmark-ran.txt\n";
            for (const char* name : { "Quillmark.exe", "Quillmark" })
                file(stage.current + "/" + name, mark, users.other.uid, users.other.gid, 0755);
        },
        Files::ProgramFolder, "", preciousUnchanged },
    { "InterpreterMissing",
        [](Stage& stage, const Users& users) {
            programsOfTheUser(stage, users);
            stage.interpreter = false;
        },
        Files::None,
        "バッチ ファイル \"{home}/bin/Testbat.BAT\" を実行できません。指定されたファイルが見つかりません.",
        [](const Stage& stage) {
            EXPECT_EQ(files::namesIn(stage.program), (std::set<std::string> { "Quillmark", "Tarnwick" }))
                << "the script stayed behind";
        } },
};

std::string expanded(std::string text, const Stage& stage)
{
    for (const auto& [from, to] : { std::pair<std::string, std::string> { "{home}", stage.home }, { "{scratch}", stage.scratch } })
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

class AmongOtherUsers : public TarnwickSession, public ::testing::WithParamInterface<Row> {
protected:
    // The users, made where missing and looked up again for each row. They are kept for later
    // runs: a run of this test beside another (on a machine shared by several checkouts) must
    // not lose its users half-way.
    static std::optional<Users> makeUsers(std::string& why)
    {
        why = localusers::CannotMakeUsers();
        if (!why.empty())
            return std::nullopt;
        if (!localusers::MakeGroup(TeamName)) {
            why = "groupadd could not make the group " + TeamName;
            return std::nullopt;
        }
        const std::optional<localusers::User> user = localusers::MakeUser(UserName, { TeamName });
        const std::optional<localusers::User> other = localusers::MakeUser(OtherName, { TeamName });
        const std::optional<gid_t> team = localusers::FindGroup(TeamName);
        if (!user || !other || !team) {
            why = "useradd could not make the users " + UserName + " and " + OtherName;
            return std::nullopt;
        }
        return Users { *user, *other, *team };
    }

    static QStringList as(const localusers::User& who)
    {
        return { QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(who.uid), QStringLiteral("--regid=%1").arg(who.gid),
            QStringLiteral("--init-groups") };
    }

};

}

TEST_P(AmongOtherUsers, TheRoadInAFolderOfTheUsersOwnOrTheBoxSaysWhy)
{
    std::string why;
    const std::optional<Users> made = makeUsers(why);
    if (!made)
        GTEST_SKIP() << why;
    const Users& users = *made;
    const Row& row = GetParam();

    // Root's folder, which every user may pass through; the user's home in it, with the user's
    // folders for the toolkit's own files apart.
    Stage stage;
    stage.scratch = scratch();
    own(stage.scratch, 0, 0, 0755);
    stage.home = stage.scratch + "/home";
    stage.marks = stage.scratch + "/marks";
    stage.current = currentDirectory();
    folder(stage.home, users.user.uid, users.user.gid, 0700);
    folder(stage.home + "/.local/share", users.user.uid, users.user.gid, 0700);
    own(stage.home + "/.local", users.user.uid, users.user.gid, 0700);
    folder(stage.home + "/run", users.user.uid, users.user.gid, 0700);
    file(stage.home + "/precious.txt", precious, users.user.uid, users.user.gid, 0600);
    folder(stage.marks, 0, 0, 01777);
    row.arrange(stage, users);
    install(stage.program, Quillmark::StandIn, stage.interpreter);

    const std::string filesFolder = row.files == Files::ProgramFolder ? stage.program
        : stage.dataHome.empty()                                       ? stage.home + "/.local/share/Tarnwick/"
                                                                       : stage.dataHome + "/Tarnwick/";
    QProcessEnvironment environment = environmentFor(stage.program);
    const QString home = QString::fromStdString(stage.home);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/run/cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/run/config"));
    const std::string log = stage.home + "/run/quillmark.log";
    environment.insert(QStringLiteral("TARNWICK_E2E_LOG"), QString::fromStdString(log));
    if (stage.dataHome.empty())
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
    else
        environment.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(stage.dataHome));

    ChildProcess* watcher = nullptr;
    if (stage.watcher) {
        watcher = &session().launch(as(users.other).front(),
            as(users.other).mid(1)
                + QStringList { QStringLiteral(E2E_SWAPPER), QString::fromStdString(stage.program),
                      QString::fromStdString(theirScript(stage)), QString::fromStdString(stage.home + "/precious.txt") });
        ASSERT_TRUE(waitUntil(5s, [&] { return watcher->standardOutput().contains("watching"); }))
            << "the watcher did not start: " << watcher->standardError().toStdString();
    }

    startAs(stage.program, as(users.user), environment, stage.current);
    std::set<std::string> leftOut { stage.home + "/run" };
    if (row.files == Files::ProgramFolder || !stage.interpreter)
        leftOut.insert(stage.program.substr(0, stage.program.size() - 1));
    if (row.files == Files::UserFolder)
        leftOut.insert(filesFolder.substr(0, filesFolder.rfind('/', filesFolder.size() - 2)));
    const files::TreeSnapshot before = files::TreeSnapshot::take(stage.scratch, leftOut);

    for (int command = 1; command <= row.commands; ++command) {
        SCOPED_TRACE("command " + std::to_string(command));
        clickBatch();
        const std::optional<Window> box = waitForBox();
        ASSERT_TRUE(box);
        if (row.reason.empty()) {
            EXPECT_EQ(box->title(), QStringLiteral("バッチ処理"));
        } else if (command == 1) {
            expectBoxShows(*box, QStringLiteral("Tarnwick"), true, files::fileNameText(expanded(row.reason, stage)));
        } else {
            EXPECT_EQ(box->title(), QStringLiteral("Tarnwick"));
        }
        pressReturn(*box);
        ASSERT_TRUE(waitUntilNoBox());
        if (row.files != Files::None) {
            const std::optional<std::string> listing = bytesOf(filesFolder + "TestDir.TXT");
            EXPECT_TRUE(listing && listsDirectory(*listing, stage.current)) << "no listing in " << filesFolder;
            EXPECT_FALSE(present(filesFolder + "Testbat.BAT")) << "the script did not delete itself";
        }
        EXPECT_TRUE(interpreters().empty()) << "a process of the command is left behind";
        EXPECT_EQ(files::namesIn(stage.marks), std::set<std::string> {}) << "something of the other user's ran";
        row.unchanged(stage);
        QImage shot;
        EXPECT_TRUE(waitForScreen(QStringLiteral("after-command"),
            [&](const QImage& screen) { return buttonLooksEnabled(window().clientImage(screen)); }, shot))
            << "the window is not enabled again";
    }

    // The stand-in for Quillmark ran once a command on the road, and never otherwise.
    const size_t starts = row.files == Files::None ? 0 : size_t(row.commands);
    const std::string started = bytesOf(log).value_or("");
    EXPECT_EQ(size_t(std::count(started.begin(), started.end(), '\n')), starts) << started;
    EXPECT_TRUE(row.files != Files::UserFolder || present(filesFolder)) << "no folder of the user's was made";
    if (row.files == Files::UserFolder && present(filesFolder)) {
        const std::optional<struct stat> made = files::status(filesFolder);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->st_uid, users.user.uid);
        EXPECT_EQ(made->st_mode & 07777, 0700u);
        EXPECT_EQ(files::namesIn(filesFolder), std::set<std::string> { "TestDir.TXT" });
    }
    if (watcher) {
        const QByteArray done = watcher->standardOutput();
        const std::string ran = bytesOf(stage.marks + "/their-script-ran.txt").value_or("");
        std::cout << "over " << row.commands << " commands the watcher swapped the script " << done.count("swapped the script")
                  << " times (" << done.count("could not swap") << " refused) and planted the link "
                  << done.count("planted the link") << " times; their script ran " << countOf(ran, " のディレクトリ\r\n")
                  << " times\n";
        watcher->stop();
    }
    const files::TreeSnapshot after = files::TreeSnapshot::take(stage.scratch, leftOut);
    EXPECT_EQ(before.differences(after), "");
    EXPECT_FALSE(process().waitForExit(0ms)) << "Tarnwick ended";
}

INSTANTIATE_TEST_SUITE_P(Rows, AmongOtherUsers, ::testing::ValuesIn(rows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
