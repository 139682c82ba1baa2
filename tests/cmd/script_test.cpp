// Script lines and their effects, run through the real interpreter.

#include "BatchRun.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace batchtest;

// Feeds batch scripts to the interpreter and compares the exit code, error text and files left
// behind with what each script should cause. Most scripts are rows of one table: the fixture fills
// a scratch folder with small programs and data files, the parameterized test writes the row's
// script there, runs it and checks the row's expectations. Programs leave their traces in files of
// their current directory, which shows which program ran, with which arguments and where.
// Behaviour that needs its own input, locale, environment or time limit is tested separately, on a
// fixture without those prepared programs.
const std::string NotRecognized = "は、内部コマンドまたは外部コマンド、\r\n操作可能なプログラムまたはバッチ ファイルとして認識されていません。";

// One row of the table. The members after exitCode default to empty, so a row can stop as soon as
// it has nothing more to expect.
struct ScriptCase {
    // Also becomes the test's name once other characters are turned into underscores, so two rows
    // must differ in more than punctuation.
    const char* name;
    // A std::string and not a char pointer, because one script holds a NUL byte and must keep its
    // full length.
    std::string script;
    // The status as the system reports it, which is the low eight bits: 9009 & 0xFF is 49, EXIT -1
    // gives 255, and a number held at 2147483647 gives 255 too.
    int exitCode;
    // Texts that must occur somewhere in stderr. An empty list is a check of its own: stderr must
    // then be empty.
    std::vector<std::string> errorContains = {};
    // Paths below the scratch folder and their exact content.
    std::vector<std::pair<std::string, std::string>> files = {};
    // Paths below the scratch folder that must not exist after the run.
    std::vector<std::string> absent = {};
    // Passed after the script's path, so the first one is %1 in the script.
    std::vector<std::string> arguments = {};
};

// GoogleTest finds this through the namespace of ScriptCase and prints the name in failure
// messages instead of the raw bytes of the row.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

// Rows use NotRecognized while they are initialized, so that constant has to stay above the table.
// In the row of binary bytes the length 14 keeps the NUL and cuts the text right after "tool", so
// its last line has no line break. In the row with %5, two arguments are given: %% becomes one
// percent sign and the absent fifth parameter becomes nothing, which leaves "100% one two".
const ScriptCase scriptCases[] = {
    { "program from the current directory", "tool a \"b c\"\r\nEXIT\r\n", 3, {}, { { "work/tool.out", "a b c\n" } } },
    { "program from PATH", "pathtool x\r\n", 4, {}, { { "work/pathtool.out", "x\n" } } },
    { "current directory before PATH", "both\r\n", 0, {}, { { "work/both.out", "cwd\n" } } },
    { "exe name falls back to the bare name", "Viewer.exe\r\n", 0, {}, { { "work/Viewer.out", "viewer\n" } } },
    { "exe fallback in the current directory", "tool.EXE\r\n", 3, {}, { { "work/tool.out", "\n" } } },
    { "path with a slash is used as it is", "../bin/pathtool y\r\n", 4, {}, { { "work/pathtool.out", "y\n" } } },
    { "name is case-sensitive", "TOOL\r\nEXIT\r\n", 9009 & 0xFF, { "'TOOL' " + NotRecognized } },
    { "file without execute permission is no program", "plain\r\n", 9009 & 0xFF, { "'plain' " + NotRecognized } },
    { "unknown command goes on", "nosuch arg\r\ntool\r\n", 3, { "'nosuch' " + NotRecognized }, { { "work/tool.out", "\n" } } },
    { "waits for the program", "slow\r\nEXIT 7\r\n", 7, {}, { { "work/slow.done", "done\n" } } },
    { "signal death is 128 plus the signal", "crash\r\n", 128 + SIGSEGV },
    { "drive letter stays in place", "CD D:\\\r\nEXIT\r\n", 1, { "指定されたドライブが見つかりません。" } },
    { "directory stays after a drive", "CD D:\\\r\nCD>cwd.txt\r\n", 0, { "指定されたドライブが見つかりません。" },
        { { "work/cwd.txt", "@WORK@\r\n" } } },
    { "change directory", "CD sub\nCD>../cwd.txt\n", 0, {}, { { "work/cwd.txt", "@WORK@/sub\r\n" } } },
    { "change directory with blanks and quotes", "chdir \"sub dir\"\r\ncd>../cwd.txt\r\n", 0, {},
        { { "work/cwd.txt", "@WORK@/sub dir\r\n" } } },
    { "change to a missing directory", "CD nosuch\r\nEXIT\r\n", 1, { "指定されたパスが見つかりません。" } },
    { "percent signs and parameters", "tool 100%% %1 %2 %5\r\n", 3, {}, { { "work/tool.out", "100% one two\n" } }, {},
        { "one", "two" } },
    { "parameter with a blank stays one word", "tool %1\r\n", 3, {}, { { "work/tool.out", "a b\n" } }, {}, { "a b" } },
    { "comments, labels and blank lines", "@REM tool\r\n\r\n   \t\r\nrem tool\r\n:label\r\n@ tool once\r\n", 3, {},
        { { "work/tool.out", "once\n" } } },
    { "redirected program output", "echo hi>echo.txt\r\necho more >> echo.txt\r\n", 0, {},
        { { "work/echo.txt", "hi\nmore\n" } } },
    { "redirection to an unopenable target goes on", "CD>nosuchdir/x.txt\r\ntool\r\n", 3,
        { "指定されたパスが見つかりません。" }, { { "work/tool.out", "\n" } } },
    { "redirection to a drive creates no file", "CD>D:\\x.txt\r\nEXIT\r\n", 1, { "指定されたパスが見つかりません。" }, {},
        { "work/D:\\x.txt" } },
    { "redirection to a directory is refused", "CD>sub\r\nEXIT\r\n", 1, { "アクセスが拒否されました。" } },
    { "redirection without a target", "CD>\r\nEXIT\r\n", 1, { "コマンドの構文が誤っています。" } },
    { "delete the script itself", "DEL %0\r\ntool still here\r\n", 3, {}, { { "work/tool.out", "still here\n" } },
        { "my scripts/run me.bat" } },
    { "delete several names", "DEL \"a b.txt\" c.txt\r\n", 0, {}, {}, { "work/a b.txt", "work/c.txt" } },
    { "delete a missing file", "DEL nothere.txt\r\nEXIT\r\n", 1, { "@WORK@/nothere.txt が見つかりませんでした。" } },
    { "delete never removes a directory", "ERASE sub\r\nEXIT\r\n", 1, { "アクセスが拒否されました。" },
        { { "work/sub/keep.txt", "keep" } } },
    { "delete by wildcards", "DEL *.txt\r\nDEL dir1/x*\r\nEXIT\r\n", 0, {},
        { { "work/dir1/y.log", "y" }, { "work/sub/keep.txt", "keep" } },
        { "work/a b.txt", "work/c.txt", "work/C.TXT", "work/dir1/x1", "work/dir1/x2" } },
    { "wildcards that match nothing", "DEL *.none\r\nEXIT\r\n", 1, { "@WORK@/*.none が見つかりませんでした。" } },
    { "wildcards never take a folder", "DEL s*\r\nEXIT\r\n", 1, { "@WORK@/s* が見つかりませんでした。" },
        { { "work/sub/keep.txt", "keep" } } },
    { "all files only after a yes", "DEL *\r\nDEL *.*\r\nEXIT\r\n", 0, {}, { { "work/c.txt", "c" } } },
    { "a lone CR ends a line", "CD sub\rCD>../cwd.txt\rpathtool\r\n", 4, {},
        { { "work/cwd.txt", "@WORK@/sub\r\n" }, { "work/sub/pathtool.out", "\n" } } },
    { "a second > is a redirection", "CD>first.txt>second.txt\r\nEXIT\r\n", 0, {},
        { { "work/first.txt", "" }, { "work/second.txt", "@WORK@\r\n" } }, { "work/first.txt>second.txt" } },
    { "quoted target with blanks and operators", "CD>\"out dir/a&b (1).txt\"\r\n", 0, {},
        { { "work/out dir/a&b (1).txt", "@WORK@\r\n" } } },
    { "output and errors to two files", "nosuch 2>err.txt >out.txt\r\nDEL nothere 2>>err.txt\r\nEXIT\r\n", 1, {},
        { { "work/out.txt", "" },
            { "work/err.txt", "'nosuch' " + NotRecognized + "\r\n@WORK@/nothere が見つかりませんでした。\r\n" } } },
    { "exit with a code", "EXIT 42\r\ntool\r\n", 42, {}, {}, { "work/tool.out" } },
    { "exit with a negative code", "EXIT -1\r\n", 255 },
    { "exit with a sign", "EXIT +7\r\n", 7 },
    { "exit beyond the 32-bit range holds to its end", "EXIT 99999999999999999999999\r\n", 255 },
    { "exit below the 32-bit range holds to its end", "EXIT -99999999999\r\n", 0 },
    { "exit with digits and letters", "EXIT 12ab\r\n", 12 },
    { "exit with no number", "EXIT abc\r\n", 0 },
    { "exit keeps the error level", "tool\r\nexit\r\nnosuch\r\n", 3 },
    { "end of script gives the last error level", "pathtool\r\ntool", 3, {}, { { "work/tool.out", "\n" } } },
    { "empty script", "", 0 },
    { "binary bytes", std::string("\x01\x02\xFF\xFE\x00zz\x80\r\ntool\r\n", 14), 3, { NotRecognized },
        { { "work/tool.out", "\n" } } },
    { "invalid code page bytes", "\xE8\xAB\r\nDEL \xFF.txt\r\ntool\r\n", 3, { NotRecognized, "が見つかりませんでした。" },
        { { "work/tool.out", "\n" } } },
    { "line too long", std::string(9000, 'a') + "\r\ntool\r\n", 3, { "入力行が長すぎます。" },
        { { "work/tool.out", "\n" } } },
    { "a megabyte line without a line break", "tool\r\n" + std::string(1 << 20, 'x'), 3, { "入力行が長すぎます。" },
        { { "work/tool.out", "\n" } } },
};

// ScratchFolder is already the GoogleTest fixture, so only the parameter interface is added;
// testing::TestWithParam would bring in a second testing::Test base.
class ScriptTable : public ScratchFolder, public testing::WithParamInterface<ScriptCase> {
protected:
    void SetUp() override
    {
        // The override replaces the base's version, so it has to be called by name, and first,
        // because the steps below write into the scratch folder.
        ScratchFolder::SetUp();
        // "$*" joins the arguments with single blanks, and >> adds a line for each run, so a
        // second start would show. The path is relative: the output lands in the program's current
        // directory. Exit code 3 sets it apart from pathtool, which ends with 4.
        WriteProgram(work / "tool", "echo \"$*\" >> tool.out\nexit 3");
        // The same name exists in the work folder and in bin with different output, so both.out
        // tells which of the two was chosen.
        WriteProgram(work / "both", "echo cwd >> both.out");
        WriteProgram(bin / "both", "echo path >> both.out");
        WriteProgram(bin / "pathtool", "echo \"$*\" >> pathtool.out\nexit 4");
        // There is no file named Viewer.exe, so a script line with that name can succeed only
        // through the fallback to the bare name.
        WriteProgram(bin / "Viewer", "echo viewer >> Viewer.out");
        // The marker is written after a second's sleep. It can be there when the interpreter has
        // ended only if the interpreter waited for the program.
        WriteProgram(bin / "slow", "sleep 1\necho done > slow.done");
        // $$ is the shell's own process id, so the started program itself dies of the signal.
        // SIGSEGV is 11 on Linux, which makes the expected code 128 + 11 = 139.
        WriteProgram(bin / "crash", "kill -SEGV $$");
        // A valid shell script, so that nothing but the missing execute permission keeps it from
        // running. If it ran, it would leave plain.out.
        WriteFile(bin / "plain", "#!/bin/sh\necho never > plain.out\n");
        // Replaces the whole mode, leaving 0600 without any execute bit.
        fs::permissions(bin / "plain", fs::perms::owner_read | fs::perms::owner_write);
        fs::create_directories(work / "sub dir");
        // Gives the folder some content, so a DEL that went into it or removed it would be
        // noticed.
        WriteFile(work / "sub" / "keep.txt", "keep");
        WriteFile(work / "a b.txt", "a");
        WriteFile(work / "c.txt", "c");
        // Differs from c.txt only in case, and both must go with DEL *.txt: wildcards ignore case
        // although program names do not. The scratch folder has to be on a case-sensitive file
        // system, or this would overwrite c.txt.
        WriteFile(work / "C.TXT", "C");
        WriteFile(work / "dir1" / "x1", "1");
        WriteFile(work / "dir1" / "x2", "2");
        // Stays behind when DEL dir1/x* takes x1 and x2, which shows that the pattern is applied
        // and the folder is not simply emptied.
        WriteFile(work / "dir1" / "y.log", "y");
        // Must exist beforehand, because a redirection does not create missing folders; the row
        // with nosuchdir expects an error for that.
        fs::create_directories(work / "out dir");
    }

    // The scratch path is known only at run time, so the table writes @WORK@ in its place. With a
    // work folder /tmp/x/work, "@WORK@/sub" becomes "/tmp/x/work/sub".
    std::string Resolve(std::string text) const
    {
        const std::string marker = "@WORK@";
        // Each search starts again at the front, so the loop ends only as long as the work path
        // does not itself contain the marker.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
            text.replace(at, marker.size(), work.string());
        return text;
    }
};

TEST_P(ScriptTable, RunsTheLines)
{
    const ScriptCase& c = GetParam();
    // Folder and file name both hold a blank, so each row also runs a script whose own path needs
    // care. DEL %0 depends on that path staying one word.
    const fs::path script = root / "my scripts" / "run me.bat";
    WriteFile(script, c.script);
    const RunResult result = Run(script.string(), c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << "stderr: " << result.err;
    for (const std::string& text : c.errorContains)
        EXPECT_NE(result.err.find(Resolve(text)), std::string::npos) << "stderr lacks " << Resolve(text) << ":\n" << result.err;
    // Without expected texts the run must be silent, so a stray message fails rows that look only
    // at files or the exit code.
    if (c.errorContains.empty()) {
        EXPECT_EQ(result.err, "");
    }
    // Compares whole contents, line ends included: the interpreter's own output ends in CR LF,
    // that of the started shell programs in LF.
    for (const auto& [path, content] : c.files)
        EXPECT_EQ(ReadFile(root / path), Resolve(content)) << path;
    for (const std::string& path : c.absent)
        EXPECT_FALSE(fs::exists(root / path)) << path;
    // Checked for each row, since plain must not run whatever the script does.
    EXPECT_FALSE(fs::exists(work / "plain.out"));
}

// GoogleTest accepts only letters, digits and underscores in a test name and wants each name once.
// "program from PATH" becomes "program_from_PATH".
INSTANTIATE_TEST_SUITE_P(Batch, ScriptTable, testing::ValuesIn(scriptCases),
    [](const testing::TestParamInfo<ScriptCase>& info) {
        std::string name = info.param.name;
        // The cast in the test below matters because std::isalnum is undefined for negative
        // values, which a plain char can hold.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Adds no programs or files, so each test below creates just what it needs and DEL *.* meets no
// leftovers of the table's fixture.
class Interpreter : public ScratchFolder { };

TEST_F(Interpreter, MissingScriptIsAClearErrorAndExitCodeOne)
{
    const RunResult result = Run((root / "nosuch.bat").string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("バッチ ファイル \"" + (root / "nosuch.bat").string() + "\" を開けません。"), std::string::npos)
        << result.err;
    // A folder exists but cannot be run as a script, and must end the same way as a missing file.
    const RunResult directory = Run(work.string());
    EXPECT_EQ(directory.exitCode, 1);
    EXPECT_NE(directory.err.find("を開けません。"), std::string::npos) << directory.err;
}

TEST_F(Interpreter, HelpPrintsTheUsageAndRunsNoScriptOfThatName)
{
    // Would end with 7 if it were taken for a script, so exit code 0 below shows that the option
    // wins over the file.
    WriteFile(work / "--help", "EXIT 7\r\n");
    const RunResult help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    // Position 0 requires the usage text to be the very start of stdout, not just part of it.
    EXPECT_EQ(help.out.find("使い方: batchcmd バッチ ファイル"), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    // A script of that name is still run when named as a path.
    const RunResult script = Run("./--help");
    EXPECT_EQ(script.exitCode, 7) << script.err;
}

TEST_F(Interpreter, DeletingAllFilesTakesAYes)
{
    WriteFile(work / "a.txt", "a");
    WriteFile(work / "b", "b");
    // Matches the wildcard as a name but is a folder, so it has to survive even after the yes.
    fs::create_directories(work / "sub");
    // Kept outside the work folder, so DEL *.* does not delete the script that is running.
    const fs::path script = root / "all.bat";
    WriteFile(script, "DEL *.*\r\n");
    // The last argument is the answer on standard input; the defaults before it have to be spelled
    // out to reach it.
    const RunResult result = Run(script.string(), {}, "C.UTF-8", {}, std::chrono::seconds(20), "y\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(work.string() + "/*.*, よろしいですか (Y/N)? "), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(work / "a.txt"));
    // *.* also takes names without a dot.
    EXPECT_FALSE(fs::exists(work / "b"));
    EXPECT_TRUE(fs::is_directory(work / "sub"));
}

// A script that starts the interpreter on itself stops at a fixed depth, with a message, and
// every level ends.
TEST_F(Interpreter, AScriptThatStartsItselfStopsAtAFixedDepth)
{
    // Ends with 0, unlike the table's program of the same name, so the final exit code 1 can come
    // only from the refused start.
    WriteProgram(work / "tool", "echo \"$*\" >> tool.out");
    const fs::path script = root / "again.bat";
    // Each level first adds one line to tool.out and then starts the interpreter on its own path.
    // The program's path is quoted in case the build folder's name holds blanks.
    WriteFile(script, "tool level\r\n\"" TEST_BIN_DIR "/batchcmd\" %0\r\n");
    const RunResult result = Run(script.string());
    const std::string levels = ReadFile(work / "tool.out");
    // One line per level: 32 levels run, and the next one is refused before its first line.
    EXPECT_EQ(std::count(levels.begin(), levels.end(), '\n'), 32);
    EXPECT_NE(result.err.find("バッチ ファイル \"" + script.string() + "\" を実行しません。バッチ ファイルの入れ子が 32 段の上限を超えます。"),
        std::string::npos) << result.err;
    // The nested start is the last line of each level, so the refused level's code is handed up
    // through all 32.
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(Interpreter, AScriptThatIsNoPlainFileIsNotReadAndNothingBlocks)
{
    const fs::path fifo = root / "fifo.bat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The short
    // limit turns such a wait into a failed test instead of a hanging one.
    const RunResult result = Run(fifo.string(), {}, "C.UTF-8", {}, std::chrono::seconds(5));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("バッチ ファイル \"" + fifo.string() + "\" を開けません。通常のファイルではありません"), std::string::npos)
        << result.err;
}

// GB18030 takes four bytes for many characters of the basic plane: a line within the length
// limit may be longer than three bytes a character.
TEST_F(Interpreter, ALineWithinTheLimitRunsInACodeSetOfFourBytesACharacter)
{
    if (!LocaleInstalled("zh_CN.GB18030"))
        GTEST_SKIP() << "locale zh_CN.GB18030 not generated (localedef -i zh_CN -f GB18030 zh_CN.GB18030)";
    // Leaves its file only if the interpreter got past the long line and went on.
    WriteProgram(bin / "after", "echo ran > after.txt");
    // A comment line, so nothing but its length matters: 4 + 8000 = 8004 characters, but 4 + 8000
    // * 4 = 32004 bytes, well above the 24012 that three bytes a character would allow.
    std::string line = "REM ";
    for (int i = 0; i < 8000; ++i)
        line += "\x81\x30\x86\x38"; // "À"
    const fs::path script = root / "long.bat";
    WriteFile(script, line + "\r\nafter\r\n");
    const RunResult result = Run(script.string(), {}, "zh_CN.GB18030");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(work / "after.txt"), "ran\n");
}

TEST_F(Interpreter, StartedProgramsGetNoShowRequest)
{
    // The form with a bare minus yields "none" only when the variable is unset. An empty value
    // would print "[]", so the test tells removal from emptying.
    WriteProgram(bin / "show", "echo \"[${WIN32_STARTUP_SHOWWINDOW-none}]\" > show.txt");
    const fs::path script = root / "show.bat";
    WriteFile(script, "show\r\n");
    // Sets the variable for the interpreter itself, which must not hand it on to the program it
    // starts.
    const RunResult result = Run(script.string(), {}, "C.UTF-8", { "WIN32_STARTUP_SHOWWINDOW=0" });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(work / "show.txt"), "[none]\n");
}

}
