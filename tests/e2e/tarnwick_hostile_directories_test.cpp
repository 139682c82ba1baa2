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

enum class Outcome {
    Works,
    Refused, // the directory cannot go into a script: nothing is removed or written
    CannotCreate, // the script cannot be created
    CannotWrite, // the script is created but not all of it written
};

enum class Arrangement {
    None,
    ReadOnly, // a read-only mount, which root cannot write through either: the files go to the user's folder
    FullDisk, // a small file system of its own, filled up
    ScriptToDevFull, // the script is a link to /dev/full
    ScriptToOutside, // the script is a link to a file outside the program directory
    ScriptToNowhere, // the script is a link to a name outside that does not exist
    ScriptHardLinked, // the script is a second name of a file outside
    ScriptIsFifo, // a FIFO, which nobody writes to
    ProgramBeside, // beside the directory "x y" an executable "x"
    PlainFileBeside, // beside the directory "x y" a plain file "x"
    BeyondPathMax, // started through a link, as the path of the executable is too long to use
};

struct Row {
    const char* name;
    // The program directory, with its final "/", under the scratch folder.
    std::function<std::string(const std::string& scratch)> directory;
    Outcome outcome;
    Arrangement arrangement { Arrangement::None };
    TarnwickSession::Quillmark quillmark { TarnwickSession::Quillmark::StandIn };
    // A directory beside the program directory, with a script and a listing of its own, where
    // a script that lost parts of its paths would write and delete.
    const char* decoy { nullptr };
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

const Row rows[] = {
    { "Blanks", [](const std::string& s) { return named(s, "with  two blanks and  more "); }, Outcome::Works },
    { "Japanese", [](const std::string& s) { return named(s, "日本語のフォルダー"); }, Outcome::Works },
    { "Percent", [](const std::string& s) { return named(s, "100% %PATH% %0 %%x%"); }, Outcome::Works,
        Arrangement::None, TarnwickSession::Quillmark::Real },
    { "Ampersand", [](const std::string& s) { return named(s, "a & b&c&&"); }, Outcome::Works },
    { "Caret", [](const std::string& s) { return named(s, "a ^ b^^c^"); }, Outcome::Works },
    { "DoubleQuote", [](const std::string& s) { return named(s, "say \"hi\" \"x"); }, Outcome::Refused,
        Arrangement::None, TarnwickSession::Quillmark::StandIn, "say hi x" },
    { "SingleQuote", [](const std::string& s) { return named(s, "it's 'quoted"); }, Outcome::Works },
    { "LineBreak", [](const std::string& s) { return named(s, "line\nbreak"); }, Outcome::Refused },
    { "NameOf255Bytes", [](const std::string& s) {
         std::string name;
         for (int i = 0; i < 85; ++i)
             name += "名"; // three bytes each
         return named(s, name);
     },
        Outcome::Works, Arrangement::None, TarnwickSession::Quillmark::Real },
    { "ScriptPathOfPathMaxBytes",
        [](const std::string& s) { return ofLength(s, longestPath - scriptNameLength); }, Outcome::Works },
    { "ScriptPathOneByteTooLong",
        [](const std::string& s) { return ofLength(s, longestPath - scriptNameLength + 1); }, Outcome::CannotCreate },
    { "ExecutablePathBeyondPathMax", [](const std::string& s) { return ofLength(s, PATH_MAX + 100); },
        Outcome::Refused, Arrangement::BeyondPathMax },
    { "NotUtf8", [](const std::string& s) { return named(s, "caf\xE9 \xFF"); }, Outcome::Refused },
    { "ReadOnly", [](const std::string& s) { return named(s, "read only"); }, Outcome::Works,
        Arrangement::ReadOnly },
    { "FullDisk", [](const std::string& s) { return named(s, "full disk"); }, Outcome::CannotWrite,
        Arrangement::FullDisk },
    { "ScriptIsALinkToDevFull", [](const std::string& s) { return named(s, "dev full"); }, Outcome::Works,
        Arrangement::ScriptToDevFull },
    { "ScriptIsALinkToAFileOutside", [](const std::string& s) { return named(s, "link"); }, Outcome::Works,
        Arrangement::ScriptToOutside },
    { "ScriptIsADanglingLink", [](const std::string& s) { return named(s, "dangling"); }, Outcome::Works,
        Arrangement::ScriptToNowhere },
    { "ScriptIsAHardLink", [](const std::string& s) { return named(s, "hard"); }, Outcome::Works,
        Arrangement::ScriptHardLinked },
    { "ScriptIsAFifo", [](const std::string& s) { return named(s, "fifo"); }, Outcome::Works,
        Arrangement::ScriptIsFifo },
    { "BlankBesideAProgram", [](const std::string& s) { return named(s, "x y"); }, Outcome::Works,
        Arrangement::ProgramBeside },
    { "BlankBesideAPlainFile", [](const std::string& s) { return named(s, "x y"); }, Outcome::Works,
        Arrangement::PlainFileBeside },
    { "OperatorsBesideAProgram", [](const std::string& s) { return named(s, "x&y (1);z=w,v"); }, Outcome::Works,
        Arrangement::ProgramBeside },
};

// The file beside the program directory named by its name up to the first blank or operator.
std::string besideName(const std::string& scratch, const std::string& directory)
{
    const std::string outer = scratch + "/outer/";
    return directory.substr(0, directory.find_first_of(" &(", outer.size()));
}

std::u16string text(const std::string& utf8) { return files::fileNameText(utf8); }

// What the framework error box says for the row, given the program directory as the layer
// spells it.
std::u16string expectedMessage(const Row& row, const std::u16string& directory)
{
    const std::u16string script = directory + u"Testbat.BAT";
    switch (row.outcome) {
    case Outcome::Works:
        return {};
    case Outcome::Refused:
        if (row.arrangement == Arrangement::BeyondPathMax)
            return u"バッチ ファイルを作成するフォルダーがわかりません。実行ファイルのパスを読み取れません.";
        for (char16_t c : directory) {
            if (c < 0x20)
                return u"フォルダー \"" + directory + u"\" にはバッチ ファイルを作成できません。パスに改行などの制御文字が含まれています.";
            if (c == u'"')
                return u"フォルダー \"" + directory + u"\" にはバッチ ファイルを作成できません。パスに二重引用符 (\") が含まれています.";
        }
        return u"フォルダー \"" + directory + u"\" にはバッチ ファイルを作成できません。パスにシステムの文字コード (UTF-8) で表せない文字が含まれています.";
    case Outcome::CannotCreate:
        return u"ファイル \"" + script + u"\" を作成できません。ファイル名または拡張子が長すぎます.";
    case Outcome::CannotWrite:
        return u"ファイル \"" + script + u"\" への書き込みでエラーが発生しました。ディスクに十分な空き領域がありません.";
    }
    return {};
}

// Fills the file system that holds directory, so that not one more byte of data fits.
void fillUp(const std::string& directory)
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
}

class HostileDirectory : public TarnwickSession, public ::testing::WithParamInterface<Row> {
};

}

TEST_P(HostileDirectory, WorksWholeOrSaysWhyAndTouchesNothingOutside)
{
    const Row& row = GetParam();
    const std::string directory = row.directory(scratch());
    // A program directory that Tarnwick cannot write keeps nothing: the user's own folder does.
    const bool inUserFolder = row.arrangement == Arrangement::ReadOnly;
    const std::string filesDirectory = inUserFolder
        ? session().environment().value(QStringLiteral("XDG_DATA_HOME")).toStdString() + "/Tarnwick/"
        : directory;
    const std::string script = filesDirectory + "Testbat.BAT";
    const std::string listing = filesDirectory + "TestDir.TXT";
    const std::string where = files::TreeSnapshot::printable(directory);

    // The program directory, with an earlier listing where there is room for one and a
    // neighbour that must stay as it is.
    files::makeDirectories(directory);
    files::makeDirectories(scratch() + "/outer");
    files::writeFile(scratch() + "/outer/neighbour.txt", "next to the program directory\n");
    // Files of the same names in the current directory, where a script without a directory
    // would be written and a listing removed.
    files::writeFile(currentDirectory() + "/Testbat.BAT", "a script of the current directory\r\n");
    files::writeFile(currentDirectory() + "/TestDir.TXT", "a listing of the current directory\r\n");
    if (row.decoy) {
        const std::string decoy = scratch() + "/outer/" + row.decoy + "/";
        files::makeDirectories(decoy);
        files::writeFile(decoy + "Testbat.BAT", "a script of someone else's\r\n");
        files::writeFile(decoy + "TestDir.TXT", "a listing of someone else's\r\n");
    }
    std::set<std::string> expectedNames { "Tarnwick", "batchcmd", "Quillmark" };
    if (row.arrangement == Arrangement::FullDisk && !mountSmallDisk(directory, "64m"))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    install(directory, row.quillmark);
    // A full disk has no room for one, and a listing path too long for the system none either.
    const bool earlierListing = row.arrangement != Arrangement::FullDisk && listing.size() <= longestPath;
    // Refused, nothing is removed; on a read-only mount, nothing can be.
    const bool keepsEarlierListing = earlierListing && (row.outcome == Outcome::Refused || inUserFolder);
    if (earlierListing)
        files::writeFile(directory + "TestDir.TXT", "an earlier listing\r\n");
    if (row.arrangement == Arrangement::FullDisk) {
        fillUp(directory);
        expectedNames.insert("filler");
    }
    const std::string outer = scratch() + "/outer/";
    switch (row.arrangement) {
    case Arrangement::ScriptToDevFull:
        files::makeLink("/dev/full", script);
        break;
    case Arrangement::ScriptToOutside:
        files::writeFile(outer + "precious.txt", "what a link must not let anyone overwrite\n");
        files::makeLink(outer + "precious.txt", script);
        break;
    case Arrangement::ScriptToNowhere:
        files::makeLink(outer + "created-through-a-link.txt", script);
        break;
    case Arrangement::ScriptHardLinked:
        files::writeFile(outer + "hard.txt", "a file with a second name beside Tarnwick\n");
        ASSERT_EQ(::link((outer + "hard.txt").c_str(), script.c_str()), 0) << std::strerror(errno);
        break;
    case Arrangement::ScriptIsFifo:
        ASSERT_EQ(::mkfifo(script.c_str(), 0644), 0) << std::strerror(errno);
        break;
    case Arrangement::ProgramBeside:
        // Run, it would leave a mark beside itself.
        files::writeFile(besideName(scratch(), directory), "#!/bin/sh\necho ran > \"$0.ran\"\n", 0755);
        break;
    case Arrangement::PlainFileBeside:
        files::writeFile(besideName(scratch(), directory), "just a file\n");
        break;
    default:
        break;
    }
    if (row.arrangement == Arrangement::ReadOnly && !mountReadOnly(directory))
        GTEST_SKIP() << "no read-only bind mount can be made here: " << std::strerror(errno);
    std::optional<std::string> launch;
    if (row.arrangement == Arrangement::BeyondPathMax) {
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
        if (row.outcome == Outcome::Works) {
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
                expectBoxShows(*box, caption, true, expectedMessage(row, text(directory)));
            } else {
                EXPECT_EQ(box->title(), caption);
            }
            pressReturn(*box);
            ASSERT_TRUE(waitUntilNoBox());
            EXPECT_EQ(standInStarts().size(), row.quillmark == Quillmark::StandIn ? roads : 0u);
            if (keepsEarlierListing) {
                EXPECT_EQ(files::readFile(directory + "TestDir.TXT").value_or("(none)"), "an earlier listing\r\n");
            } else {
                EXPECT_FALSE(files::exists(listing));
            }
        }
        QImage shot;
        EXPECT_TRUE(waitForScreen(QStringLiteral("after-command"),
            [&](const QImage& screen) { return buttonLooksEnabled(window().clientImage(screen)); }, shot))
            << "the window is not enabled again";
    }

    // What is left beside Tarnwick, and in the user's folder where that was used.
    if (row.outcome == Outcome::Works || keepsEarlierListing)
        expectedNames.insert("TestDir.TXT");
    if (inUserFolder) {
        EXPECT_EQ(files::namesIn(filesDirectory), std::set<std::string> { "TestDir.TXT" });
        EXPECT_EQ(files::readFile(directory + "TestDir.TXT").value_or("(none)"), "an earlier listing\r\n");
    }
    if (row.outcome == Outcome::CannotWrite)
        expectedNames.insert("Testbat.BAT");
    EXPECT_EQ(files::namesIn(directory), expectedNames);
    if (row.arrangement == Arrangement::FullDisk) {
        EXPECT_EQ(files::status(script).value().st_size, 0) << "the script of a full disk is left empty";
    }

    // And nothing anywhere else.
    const files::TreeSnapshot after = files::TreeSnapshot::take(scratch(), { outside });
    EXPECT_EQ(before.differences(after), "");
    EXPECT_GT(before.size(), 3u);
    EXPECT_FALSE(process().waitForExit(0ms)) << "Tarnwick ended";
    EXPECT_TRUE(interpreters().empty()) << "a process of the commands is left behind";
}

INSTANTIATE_TEST_SUITE_P(Directories, HostileDirectory, ::testing::ValuesIn(rows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
