// Tarnwick in program directories that a script, a file system or the system's path limit
// makes hard, end to end: for each, either the whole command works (the listing written beside
// Tarnwick, the script gone) or the framework error box says clearly what stands in the way;
// nothing outside the program directory is written or removed; and a second command does the
// same as the first, so the window is usable after either. Whatever stands at the script's
// name (a link, a second name of a file outside, a FIFO) gives way to the script, and what it
// led to stays as it was.

#include "tarnwick_session.h"

#include <climits>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

// The listing of an earlier command in the program directory.
enum class Earlier {
    Replaced, // there, and replaced by the road's
    Kept, // there, and left as it is: the command is refused before anything is removed
    None, // no room for one
};

// The folders of one row, and the mounts the fixture can make for it.
struct Stage {
    std::string scratch;
    std::string directory; // the program directory, ending in "/"
    std::string outer; // the folder that holds it, for things beside it: scratch/outer/
    std::function<bool(const std::string&)> mountReadOnly;
    std::function<bool(const std::string&, const char*)> mountSmallDisk;
};

struct Row {
    const char* name;
    // The program directory, with its final "/", under the scratch folder.
    std::function<std::string(const std::string& scratch)> directory;
    // The text of the error box, {directory} and {script} standing for the row's; empty for
    // the road, which writes the listing beside Tarnwick, or in the user's folder where
    // inUserFolder says so.
    std::u16string reason {};
    // What the row puts in place before Tarnwick is installed (a mount that is the folder
    // itself), and after it; false, with errno, where this system does not allow it.
    std::function<bool(const Stage&)> before {};
    std::function<bool(const Stage&)> arrange {};
    // What must hold after each command: what stayed as it was.
    std::function<void(const Stage&)> after {};
    TarnwickSession::Quillmark quillmark { TarnwickSession::Quillmark::StandIn };
    bool inUserFolder { false };
    Earlier earlier { Earlier::Replaced };
    // What the row leaves beside Tarnwick besides the listing.
    std::set<std::string> leftBeside {};
    // Started through a link to the folder above, as the path of the executable is too long to use.
    bool beyondPathMax { false };
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::string named(const std::string& scratch, const std::string& name) { return scratch + "/outer/" + name + "/"; }

// A directory whose path is exactly length bytes long with its final "/", in names of at most
// 200 bytes.
std::string ofLength(const std::string& scratch, size_t length)
{
    std::string path = scratch + "/long";
    char letter = 'a';
    while (path.size() + 1 < length) {
        const size_t left = length - path.size() - 2; // the "/" before and the final "/"
        const size_t size = left > 200 ? (left - 200 < 2 ? 190 : 200) : left;
        path += "/" + std::string(size, letter);
        letter = letter == 'z' ? 'a' : char(letter + 1);
    }
    return path + "/";
}

constexpr size_t longestPath = PATH_MAX - 1; // bytes, without the terminating zero
const size_t scriptNameLength = std::string("Testbat.BAT").size();

// The file beside the program directory named by its name up to the first blank or operator.
std::string besideName(const Stage& stage)
{
    return stage.directory.substr(0, stage.directory.find_first_of(" &(", stage.outer.size()));
}

// Beside the directory, a folder with a script and a listing of its own, where a script that
// lost parts of its paths would write and delete.
bool decoy(const Stage& stage, const std::string& name)
{
    files::makeDirectories(stage.outer + name);
    files::writeFile(stage.outer + name + "/Testbat.BAT", "a script of someone else's\r\n");
    files::writeFile(stage.outer + name + "/TestDir.TXT", "a listing of someone else's\r\n");
    return true;
}

// Fills the file system that holds directory, so that not one more byte of data fits.
bool fillUp(const std::string& directory)
{
    files::Place place = files::placeOf(directory + "filler");
    files::Descriptor filler(::openat(place.directory.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (filler.get() < 0)
        files::fail("cannot create", directory + "filler");
    const std::string chunk(65536, 'f');
    for (size_t size = chunk.size(); size > 0; size /= 2)
        while (::write(filler.get(), chunk.data(), size) == ssize_t(size)) {
        }
    if (errno != ENOSPC)
        files::fail("the disk did not fill up", directory);
    return true;
}

const std::string precious = "what a link must not let anyone overwrite\n";
const std::string secondName = "a file with a second name beside Tarnwick\n";

const Row rows[] = {
    { .name = "Blanks", .directory = [](const std::string& s) { return named(s, "with  two blanks and  more "); } },
    { .name = "Japanese", .directory = [](const std::string& s) { return named(s, "日本語のフォルダー"); } },
    { .name = "Percent", .directory = [](const std::string& s) { return named(s, "100% %PATH% %0 %%x%"); },
        .quillmark = TarnwickSession::Quillmark::Real },
    { .name = "Ampersand", .directory = [](const std::string& s) { return named(s, "a & b&c&&"); } },
    { .name = "Caret", .directory = [](const std::string& s) { return named(s, "a ^ b^^c^"); } },
    { .name = "DoubleQuote", .directory = [](const std::string& s) { return named(s, "say \"hi\" \"x"); },
        .reason = u"フォルダー \"{directory}\" にはバッチ ファイルを作成できません。パスに二重引用符 (\") が含まれています.",
        .arrange = [](const Stage& stage) { return decoy(stage, "say hi x"); }, .earlier = Earlier::Kept },
    { .name = "SingleQuote", .directory = [](const std::string& s) { return named(s, "it's 'quoted"); } },
    { .name = "LineBreak", .directory = [](const std::string& s) { return named(s, "line\nbreak"); },
        .reason = u"フォルダー \"{directory}\" にはバッチ ファイルを作成できません。パスに改行などの制御文字が含まれています.",
        .earlier = Earlier::Kept },
    { .name = "NameOf255Bytes",
        .directory =
            [](const std::string& s) {
                std::string name;
                for (int i = 0; i < 85; ++i)
                    name += "名"; // three bytes each
                return named(s, name);
            },
        .quillmark = TarnwickSession::Quillmark::Real },
    { .name = "ScriptPathOfPathMaxBytes",
        .directory = [](const std::string& s) { return ofLength(s, longestPath - scriptNameLength); } },
    { .name = "ScriptPathOneByteTooLong",
        .directory = [](const std::string& s) { return ofLength(s, longestPath - scriptNameLength + 1); },
        .reason = u"ファイル \"{script}\" を作成できません。ファイル名または拡張子が長すぎます.", .earlier = Earlier::None },
    { .name = "ExecutablePathBeyondPathMax", .directory = [](const std::string& s) { return ofLength(s, PATH_MAX + 100); },
        .reason = u"バッチ ファイルを作成するフォルダーがわかりません。実行ファイルのパスを読み取れません.",
        .earlier = Earlier::None, .beyondPathMax = true },
    { .name = "NotUtf8", .directory = [](const std::string& s) { return named(s, "caf\xE9 \xFF"); },
        .reason = u"フォルダー \"{directory}\" にはバッチ ファイルを作成できません。パスにシステムの文字コード (UTF-8) で表せない文字が含まれています.",
        .earlier = Earlier::Kept },
    // A read-only mount, which root cannot write through either: the files go to the user's folder.
    { .name = "ReadOnly", .directory = [](const std::string& s) { return named(s, "read only"); },
        .arrange = [](const Stage& stage) { return stage.mountReadOnly(stage.directory); },
        .inUserFolder = true, .earlier = Earlier::Kept },
    // A small file system of its own, filled up: the script stays behind, empty.
    { .name = "FullDisk", .directory = [](const std::string& s) { return named(s, "full disk"); },
        .reason = u"ファイル \"{script}\" への書き込みでエラーが発生しました。ディスクに十分な空き領域がありません.",
        .before = [](const Stage& stage) { return stage.mountSmallDisk(stage.directory, "64m"); },
        .arrange = [](const Stage& stage) { return fillUp(stage.directory); },
        .after = [](const Stage& stage) { EXPECT_EQ(files::status(stage.directory + "Testbat.BAT").value().st_size, 0); },
        .earlier = Earlier::None, .leftBeside = { "filler", "Testbat.BAT" } },
    // Whatever stands at the script's name gives way to the script; what it led to stays.
    { .name = "ScriptIsALinkToDevFull", .directory = [](const std::string& s) { return named(s, "dev full"); },
        .arrange =
            [](const Stage& stage) {
                files::makeLink("/dev/full", stage.directory + "Testbat.BAT");
                return true;
            },
        .after =
            [](const Stage&) {
                struct stat device {};
                EXPECT_TRUE(::stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode));
            } },
    { .name = "ScriptIsALinkToAFileOutside", .directory = [](const std::string& s) { return named(s, "link"); },
        .arrange =
            [](const Stage& stage) {
                files::writeFile(stage.outer + "precious.txt", precious);
                files::makeLink(stage.outer + "precious.txt", stage.directory + "Testbat.BAT");
                return true;
            },
        .after = [](const Stage& stage) { EXPECT_EQ(files::readFile(stage.outer + "precious.txt").value_or("(none)"), precious); } },
    { .name = "ScriptIsADanglingLink", .directory = [](const std::string& s) { return named(s, "dangling"); },
        .arrange =
            [](const Stage& stage) {
                files::makeLink(stage.outer + "created-through-a-link.txt", stage.directory + "Testbat.BAT");
                return true;
            },
        .after = [](const Stage& stage) { EXPECT_FALSE(files::exists(stage.outer + "created-through-a-link.txt")); } },
    { .name = "ScriptIsAHardLink", .directory = [](const std::string& s) { return named(s, "hard"); },
        .arrange =
            [](const Stage& stage) {
                files::writeFile(stage.outer + "hard.txt", secondName);
                return ::link((stage.outer + "hard.txt").c_str(), (stage.directory + "Testbat.BAT").c_str()) == 0;
            },
        .after =
            [](const Stage& stage) {
                EXPECT_EQ(files::readFile(stage.outer + "hard.txt").value_or("(none)"), secondName);
                EXPECT_EQ(files::status(stage.outer + "hard.txt").value().st_nlink, 1u);
            } },
    // A FIFO, which nobody writes to.
    { .name = "ScriptIsAFifo", .directory = [](const std::string& s) { return named(s, "fifo"); },
        .arrange = [](const Stage& stage) { return ::mkfifo((stage.directory + "Testbat.BAT").c_str(), 0644) == 0; } },
    // Beside the directory "x y" an executable "x", which, run, would leave a mark beside itself.
    { .name = "BlankBesideAProgram", .directory = [](const std::string& s) { return named(s, "x y"); },
        .arrange =
            [](const Stage& stage) {
                files::writeFile(besideName(stage), "#!/bin/sh\necho ran > \"$0.ran\"\n", 0755);
                return true;
            },
        .after = [](const Stage& stage) { EXPECT_FALSE(files::exists(besideName(stage) + ".ran")); } },
    { .name = "BlankBesideAPlainFile", .directory = [](const std::string& s) { return named(s, "x y"); },
        .arrange =
            [](const Stage& stage) {
                files::writeFile(besideName(stage), "just a file\n");
                return true;
            },
        .after = [](const Stage& stage) { EXPECT_EQ(files::readFile(besideName(stage)).value_or("(none)"), "just a file\n"); } },
    { .name = "OperatorsBesideAProgram", .directory = [](const std::string& s) { return named(s, "x&y (1);z=w,v"); },
        .arrange =
            [](const Stage& stage) {
                files::writeFile(besideName(stage), "#!/bin/sh\necho ran > \"$0.ran\"\n", 0755);
                return true;
            },
        .after = [](const Stage& stage) { EXPECT_FALSE(files::exists(besideName(stage) + ".ran")); } },
};

std::u16string text(const std::string& utf8) { return files::fileNameText(utf8); }

std::u16string expanded(std::u16string reason, const std::string& directory)
{
    for (const auto& [from, to] : { std::pair<std::u16string, std::u16string> { u"{directory}", text(directory) },
             { u"{script}", text(directory + "Testbat.BAT") } })
        for (size_t at = reason.find(from); at != std::u16string::npos; at = reason.find(from, at + to.size()))
            reason.replace(at, from.size(), to);
    return reason;
}

class HostileDirectory : public TarnwickSession, public ::testing::WithParamInterface<Row> {
};

}

TEST_P(HostileDirectory, WorksWholeOrSaysWhyAndTouchesNothingOutside)
{
    const Row& row = GetParam();
    const Stage stage { scratch(), row.directory(scratch()), scratch() + "/outer/",
        [this](const std::string& directory) { return mountReadOnly(directory); },
        [this](const std::string& directory, const char* size) { return mountSmallDisk(directory, size); } };
    const std::string& directory = stage.directory;
    const std::string filesDirectory = row.inUserFolder
        ? session().environment().value(QStringLiteral("XDG_DATA_HOME")).toStdString() + "/Tarnwick/"
        : directory;
    const std::string script = filesDirectory + "Testbat.BAT";
    const std::string listing = filesDirectory + "TestDir.TXT";
    const std::string where = files::TreeSnapshot::printable(directory);

    // The program directory, with an earlier listing where there is room for one and a
    // neighbour that must stay as it is.
    files::makeDirectories(directory);
    files::makeDirectories(stage.outer);
    files::writeFile(stage.outer + "neighbour.txt", "next to the program directory\n");
    // Files of the same names in the current directory, where a script without a directory
    // would be written and a listing removed.
    files::writeFile(currentDirectory() + "/Testbat.BAT", "a script of the current directory\r\n");
    files::writeFile(currentDirectory() + "/TestDir.TXT", "a listing of the current directory\r\n");
    if (row.before && !row.before(stage))
        GTEST_SKIP() << "cannot be arranged here: " << std::strerror(errno);
    install(directory, row.quillmark);
    if (row.earlier != Earlier::None)
        files::writeFile(directory + "TestDir.TXT", "an earlier listing\r\n");
    if (row.arrange && !row.arrange(stage))
        GTEST_SKIP() << "cannot be arranged here: " << std::strerror(errno);
    std::optional<std::string> launch;
    if (row.beyondPathMax) {
        // No system call takes the whole path; a link to the directory above leads there.
        const size_t lastSlash = directory.rfind('/', directory.size() - 2);
        files::makeLink(directory.substr(0, lastSlash), scratch() + "/launch");
        launch = scratch() + "/launch" + directory.substr(lastSlash) + "Tarnwick";
    } else if (!files::qtPath(directory)) {
        files::makeLink(directory + "Tarnwick", scratch() + "/launch");
        launch = scratch() + "/launch";
    }

    start(directory, launch);
    const std::string outside = directory.substr(0, directory.size() - 1);
    const files::TreeSnapshot before = files::TreeSnapshot::take(scratch(), { outside });

    size_t roads = 0;
    for (int command = 1; command <= 2; ++command) {
        SCOPED_TRACE("command " + std::to_string(command) + " in " + where);
        clickBatch();
        if (row.reason.empty()) {
            ++roads;
            if (row.quillmark == Quillmark::Real) {
                const std::optional<Window> quillmark = waitForQuillmark().second;
                ASSERT_TRUE(quillmark);
                closeThroughWindowManager(*quillmark);
            }
            const std::optional<Window> box = waitForBox();
            ASSERT_TRUE(box);
            EXPECT_EQ(box->title(), QStringLiteral("バッチ処理"));
            pressReturn(*box);
            ASSERT_TRUE(waitUntilNoBox());
            const std::optional<std::string> written = files::readFile(listing);
            ASSERT_TRUE(written) << "no listing in " << filesDirectory;
            EXPECT_TRUE(listsDirectory(*written, currentDirectory())) << *written;
            EXPECT_FALSE(files::exists(script)) << "the script did not delete itself";
            if (row.quillmark == Quillmark::StandIn) {
                EXPECT_EQ(standInStarts(), std::vector<std::string>(roads, currentDirectory()));
            }
        } else {
            const std::optional<Window> box = waitForBox();
            ASSERT_TRUE(box);
            EXPECT_TRUE(interpreters().empty()) << "a process was started";
            // The caption is the application's title, taken from the executable's name, and
            // from the name it was started under where its path cannot be read.
            const QString caption = QStringLiteral("Tarnwick");
            if (command == 1) {
                expectBoxShows(*box, caption, true, expanded(row.reason, directory));
            } else {
                EXPECT_EQ(box->title(), caption);
            }
            pressReturn(*box);
            ASSERT_TRUE(waitUntilNoBox());
            EXPECT_EQ(standInStarts().size(), row.quillmark == Quillmark::StandIn ? roads : 0u);
            if (row.earlier == Earlier::None) {
                EXPECT_FALSE(files::exists(listing));
            }
        }
        if (row.earlier == Earlier::Kept) {
            EXPECT_EQ(files::readFile(directory + "TestDir.TXT").value_or("(none)"), "an earlier listing\r\n");
        }
        if (row.after)
            row.after(stage);
        QImage shot;
        EXPECT_TRUE(waitForScreen(QStringLiteral("after-command"),
            [&](const QImage& screen) { return buttonLooksEnabled(window().clientImage(screen)); }, shot))
            << "the window is not enabled again";
    }

    // What is left beside Tarnwick, and in the user's folder where that was used.
    std::set<std::string> expectedNames { "Tarnwick", "batchcmd", "Quillmark" };
    expectedNames.insert(row.leftBeside.begin(), row.leftBeside.end());
    if (row.earlier == Earlier::Kept || (row.reason.empty() && !row.inUserFolder))
        expectedNames.insert("TestDir.TXT");
    if (row.inUserFolder) {
        EXPECT_EQ(files::namesIn(filesDirectory), std::set<std::string> { "TestDir.TXT" });
    }
    EXPECT_EQ(files::namesIn(directory), expectedNames);

    // And nothing anywhere else.
    const files::TreeSnapshot after = files::TreeSnapshot::take(scratch(), { outside });
    EXPECT_EQ(before.differences(after), "");
    EXPECT_GT(before.size(), 3u);
    EXPECT_FALSE(process().waitForExit(0ms)) << "Tarnwick ended";
    EXPECT_TRUE(interpreters().empty()) << "a process of the commands is left behind";
}

INSTANTIATE_TEST_SUITE_P(Directories, HostileDirectory, ::testing::ValuesIn(rows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
