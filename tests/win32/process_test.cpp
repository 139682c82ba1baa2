/*
 * Starts real child processes through the Win32-style calls and checks how a command line is
 * planned, what the child inherits, how waits and exit codes behave, and what is left afterwards.
 * StartProcess prepares the records and calls CreateProcessW, Finish waits, reads the exit code
 * and closes both handles, and RunToEnd joins the two. The fixture's TearDown searches /proc and
 * fails a test that leaves a child behind, running or zombie, so a started process has to be seen
 * to its end. PATH, the current directory, signal settings and standard streams belong to the
 * whole test process, and the tests that change them put them back.
 */
#include "scratch_dir.h"

#include "win32/error.h"
#include "win32/filename.h"
#include "win32/process.h"
#include "win32/startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Paths and shell scripts are put together as bytes and pass through here to become command lines.
std::u16string U(const std::string& bytes) { return win32::FromFileName(bytes); }

std::string ReadBytes(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so a child that wrote nothing shows
    // up as a mismatch in the caller's comparison.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Our children, zombies included, from the parent field of every process's stat line.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // In /proc the folders named by digits alone are the processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end while its line is read; the read then fails, and it is no child.
        std::string stat;
        try {
            stat = ReadBytes(entry.path() / "stat");
        } catch (const std::exception&) {
            continue;
        }
        // The program's name stands in parentheses and may itself hold blanks or parentheses, so
        // the fields are counted from the last closing one. For "12 (a) b) S 7" the state is S and
        // the parent 7.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            children.push_back(std::stoi(name));
    }
    return children;
}

int OpenDescriptors()
{
    // Listing the folder opens a descriptor that is counted too, so the number is useful for
    // comparison with another call and not by itself.
    return int(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// What one start gave: the result, the last error read right after the call, and the handles and
// ids.
struct Start {
    BOOL started { FALSE };
    DWORD error { 0 };
    PROCESS_INFORMATION info;
};

// As RunProcessAndWait prepares it: a zeroed record with the show state, a new console.
Start StartProcess(const std::u16string& commandLine, std::optional<WORD> showWindow = SW_HIDE,
    DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    // Without a show state the flag stays off, which is how a caller says that it asks for none.
    if (showWindow) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *showWindow;
    }
    // CreateProcessW takes a writable command line, so it gets a copy and the caller's text stays
    // constant.
    std::u16string writable = commandLine;
    Start start;
    SetLastError(ERROR_SUCCESS);
    start.started
        = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &start.info);
    // Read at once, before another call can change the last error.
    start.error = GetLastError();
    return start;
}

// The exit code once the process has ended; both handles closed.
DWORD Finish(const PROCESS_INFORMATION& info)
{
    // The exit code has to be read between the wait and the closing: earlier it would be
    // STILL_ACTIVE, later the handle would be refused.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &exitCode));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
    return exitCode;
}

std::optional<DWORD> RunToEnd(const std::u16string& commandLine, std::optional<WORD> showWindow = SW_HIDE,
    DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE)
{
    const Start start = StartProcess(commandLine, showWindow, flags);
    // An empty result keeps a failed start apart from the exit codes, 0 included.
    if (!start.started) {
        ADD_FAILURE() << "no start, error " << start.error;
        return std::nullopt;
    }
    return Finish(start.info);
}

class Processes : public ::testing::Test {
protected:
    // Runs at the end of each test of this fixture; a class that overrides it must call it, or its
    // tests lose the check for leftover children.
    void TearDown() override { EXPECT_EQ(Children(), std::vector<pid_t>()); }

    // Creates the missing parent folders as well. A file placed with executable set to false gets
    // no execute permission, which makes it a plain file to the launcher.
    void Place(const std::string& name, const std::string& content, bool executable = true)
    {
        fs::create_directories((m_root / name).parent_path());
        std::ofstream(m_root / name) << content;
        if (executable)
            fs::permissions(m_root / name, fs::perms::owner_all, fs::perm_options::add);
    }

    // An absolute path below the scratch folder, in the form that command lines use.
    std::u16string R(const std::u16string& name) const { return m_root16 + u"/" + name; }

    // The three members build on one another and are initialised in this order.
    ScratchDir m_scratch { {}, "process-test" };
    const fs::path m_root { m_scratch.Path() };
    const std::u16string m_root16 { U(m_root.string()) };
};

class CommandLines : public Processes {
protected:
    void SetUp() override
    {
        // The names with blanks are chosen for their prefixes: "short/my" is a program and also
        // the start of "short/my dir/prog".
        for (const char* name : { "my dir/prog", "short/my", "short/my dir/prog", "scripts/s.BAT", "scripts/s.bat",
                 "scripts/s.CmD", "scripts/Test bat.BAT", "bin/batchcmd", "path/tool", "path/p.cmd" })
            Place(name, "#!/bin/sh\n");
        // Decoys without execute permission: "plain/a" is a prefix of "plain/a b/c", and "plain/x"
        // is one of the paths that start with "plain/x y".
        for (const char* name : { "plain/x", "plain/a", "plain/a b/c", "plain/x y/dir/prog" })
            Place(name, "not a program\n", false);
        // A directory where a prefix of the next program ends. On the way to "plain/x y/dir d/prog
        // x" the search meets the plain file "plain/x", the directory "plain/x y/dir" and this
        // directory, and must pass over all three.
        fs::create_directories(m_root / "plain/x y/dir d/prog");
        Place("plain/x y/dir d/prog x", "#!/bin/sh\n");
        const char* path = std::getenv("PATH");
        // Copied, because setenv may invalidate the pointer that getenv returned.
        m_path = path ? path : "";
        // PATH holds nothing but the scratch folder, so no tool of the machine can answer for a
        // bare name.
        setenv("PATH", (m_root / "path").c_str(), 1);
        m_previousDirectory = fs::current_path();
        fs::current_path(m_root);
    }
    void TearDown() override
    {
        // Leaves the scratch folder before the fixture's members are destroyed and restores PATH
        // before the base class looks for children.
        fs::current_path(m_previousDirectory);
        setenv("PATH", m_path.c_str(), 1);
        Processes::TearDown();
    }

    std::string m_path;
    fs::path m_previousDirectory;
};

TEST_F(CommandLines, SplitTheClassicWay)
{
    const std::u16string interpreter = R(u"bin/batchcmd");
    // The program is the resolved path, while the first argument keeps the written form, as in "my
    // dir/prog x". For a script both are the interpreter and the script follows as second
    // argument. In the escapes row a backslash counts as an escape just before a quote, so a\b
    // stays, a\"b becomes a"b, and "d""e" becomes d"e.
    const struct {
        const char* label;
        std::u16string commandLine;
        win32::ProcessLaunch launch;
    } rows[] = {
        { "quoted path", u"\"" + R(u"my dir/prog") + u"\" one \"two three\"",
            { R(u"my dir/prog"), { R(u"my dir/prog"), u"one", u"two three" } } },
        { "unquoted path with a space", R(u"my dir/prog") + u" one",
            { R(u"my dir/prog"), { R(u"my dir/prog"), u"one" } } },
        { "shortest prefix that exists wins", R(u"short/my dir/prog") + u" one",
            { R(u"short/my"), { R(u"short/my"), u"dir/prog", u"one" } } },
        { "a plain file is no prefix", R(u"plain/x y/dir d/prog x") + u" one",
            { R(u"plain/x y/dir d/prog x"), { R(u"plain/x y/dir d/prog x"), u"one" } } },
        { "relative path from the current directory", u"my dir/prog x",
            { R(u"my dir/prog"), { u"my dir/prog", u"x" } } },
        { "bare name along PATH", u"tool a", { R(u"path/tool"), { u"tool", u"a" } } },
        { "escapes", R(u"my dir/prog") + u" a\\b a\\\"b \"c\\\\\" \"d\"\"e\" \"\"",
            { R(u"my dir/prog"), { R(u"my dir/prog"), u"a\\b", u"a\"b", u"c\\", u"d\"e", u"" } } },
        { "blanks around", u"  \t" + R(u"my dir/prog") + u"\t one  ",
            { R(u"my dir/prog"), { R(u"my dir/prog"), u"one" } } },
        { ".BAT", R(u"scripts/s.BAT") + u" x \"y z\"",
            { interpreter, { interpreter, R(u"scripts/s.BAT"), u"x", u"y z" } } },
        { ".bat", R(u"scripts/s.bat"), { interpreter, { interpreter, R(u"scripts/s.bat") } } },
        { ".CmD", R(u"scripts/s.CmD"), { interpreter, { interpreter, R(u"scripts/s.CmD") } } },
        { "script path with a space, unquoted", R(u"scripts/Test bat.BAT"),
            { interpreter, { interpreter, R(u"scripts/Test bat.BAT") } } },
        { "script path with a space, quoted", u"\"" + R(u"scripts/Test bat.BAT") + u"\" a",
            { interpreter, { interpreter, R(u"scripts/Test bat.BAT"), u"a" } } },
        { "relative script, same directory", u"scripts/s.BAT",
            { interpreter, { interpreter, u"scripts/s.BAT" } } },
        { "script found along PATH", u"p.cmd", { interpreter, { interpreter, R(u"path/p.cmd") } } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::optional<win32::ProcessLaunch> launch
            = win32::PlanProcessLaunch(row.commandLine, R(u"bin"));
        // Planning starts no process; the last error is printed to tell why a row was refused.
        ASSERT_TRUE(launch.has_value()) << GetLastError();
        EXPECT_EQ(launch->program, row.launch.program);
        EXPECT_EQ(launch->arguments, row.launch.arguments);
    }
}

TEST_F(CommandLines, NamingNothingRunnableIsRefused)
{
    // ERROR_ACCESS_DENIED means that something was there but could not be run. For "plain/a b/c d"
    // both "plain/a" and "plain/a b/c" exist without execute permission and the full name does not
    // exist. Where nothing was found, the error tells a missing file from a missing directory.
    const struct {
        const char* label;
        std::u16string commandLine;
        std::u16string interpreterDirectory;
        DWORD error;
    } rows[] = {
        { "missing file", R(u"nothing here"), R(u"bin"), ERROR_FILE_NOT_FOUND },
        { "missing directory", R(u"none/prog"), R(u"bin"), ERROR_PATH_NOT_FOUND },
        { "missing bare name", u"nosuchtool", R(u"bin"), ERROR_FILE_NOT_FOUND },
        { "empty", u"", R(u"bin"), ERROR_FILE_NOT_FOUND },
        { "only blanks", u"   ", R(u"bin"), ERROR_FILE_NOT_FOUND },
        { "a directory", u"\"" + R(u"my dir") + u"\"", R(u"bin"), ERROR_ACCESS_DENIED },
        { "only plain files on the way", R(u"plain/a b/c") + u" d", R(u"bin"), ERROR_ACCESS_DENIED },
        { "no interpreter", R(u"scripts/s.BAT"), R(u"nowhere"), ERROR_FILE_NOT_FOUND },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(win32::PlanProcessLaunch(row.commandLine, row.interpreterDirectory).has_value());
        EXPECT_EQ(GetLastError(), row.error);
    }
}

TEST_F(Processes, TheInterpreterIsFoundBesideTheProgramsElseInTheirLibexecFolder)
{
    // Four layouts: "tree" has an interpreter in both places, "installed" in libexec alone, "none"
    // in neither, and "folder" has a directory where the interpreter should be.
    Place("tree/bin/batchcmd", "#!/bin/sh\n");
    Place("tree/bin/Tarnwick", "#!/bin/sh\n");
    Place("tree/libexec/quillmark-tarnwick/batchcmd", "#!/bin/sh\n");
    Place("installed/bin/Tarnwick", "#!/bin/sh\n");
    Place("installed/libexec/quillmark-tarnwick/batchcmd", "#!/bin/sh\n");
    Place("none/bin/Tarnwick", "#!/bin/sh\n");
    fs::create_directories(m_root / "folder/bin");
    fs::create_directories(m_root / "folder/libexec/quillmark-tarnwick/batchcmd");
    // The given folder ends in a slash and so does the answer, ready for a file name to be
    // appended. An empty folder comes back empty.
    const struct {
        const char* label;
        std::u16string executableDirectory;
        std::u16string found;
    } rows[] = {
        { "beside the programs first", R(u"tree/bin/"), R(u"tree/bin/") },
        { "an installation's libexec folder", R(u"installed/bin/"), R(u"installed/libexec/quillmark-tarnwick/") },
        { "neither: the programs' folder, where starting a script fails", R(u"none/bin/"), R(u"none/bin/") },
        { "a directory of that name is no interpreter", R(u"folder/bin/"), R(u"folder/bin/") },
        { "the executable's path unknown", u"", u"" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(win32::InterpreterDirectoryFor(row.executableDirectory), row.found);
    }
}

TEST_F(Processes, ExitCodesComeBackExactly)
{
    // A child ended by a signal reports 128 plus the signal's number, so SIGKILL, which is 9,
    // gives 137. $$ is the shell's own process id, so the shell kills itself.
    const struct {
        const char* script;
        DWORD exitCode;
    } rows[] = {
        { "exit 0", 0 },
        { "exit 3", 3 },
        { "exit 255", 255 },
        { "kill -KILL $$", 128 + SIGKILL },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        EXPECT_EQ(RunToEnd(u"/bin/sh -c \"" + U(row.script) + u"\""), row.exitCode);
    }
}

TEST_F(Processes, SignalsStartAtTheirDefaults)
{
    // Ignored and blocked here, they must still end the child.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // Ignored signals and the signal mask are both inherited through exec, so the launcher has to
    // reset them for the child.
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    // Were the signal still ignored or blocked, the shell would go on to its second command and
    // return 0.
    const std::optional<DWORD> piped = RunToEnd(u"/bin/sh -c \"kill -PIPE $$; exit 0\"");
    const std::optional<DWORD> terminated = RunToEnd(u"/bin/sh -c \"kill -TERM $$; exit 0\"");
    // The mask and the handler are restored before the results are checked, so a failed check
    // cannot leave them changed.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(piped, DWORD(128 + SIGPIPE));
    EXPECT_EQ(terminated, DWORD(128 + SIGTERM));
}

TEST_F(Processes, AFailedStartReturnsAtOnceWithTheLastError)
{
    Place("not executable", "#!/bin/sh\n", false);
    // Has execute permission and the first four bytes of an ELF file but no valid header, so it
    // fails when it is executed and not while it is looked up. The literal is split because the E
    // would otherwise be read as part of the hex escape.
    Place("garbage", std::string("\x7F" "ELF garbage", 12));
    const struct {
        const char* label;
        std::u16string commandLine;
        DWORD error;
    } rows[] = {
        { "missing program", R(u"missing"), ERROR_FILE_NOT_FOUND },
        { "missing directory", R(u"none/missing"), ERROR_PATH_NOT_FOUND },
        { "no execute permission", u"\"" + R(u"not executable") + u"\"", ERROR_ACCESS_DENIED },
        { "not a program", R(u"garbage"), ERROR_BAD_FORMAT },
        { "a directory", u"/tmp", ERROR_ACCESS_DENIED },
        { "empty", u"", ERROR_FILE_NOT_FOUND },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const Clock::time_point begin = Clock::now();
        const Start start = StartProcess(row.commandLine);
        // The error must come from the start itself, without waiting for some child to end.
        EXPECT_LT(Clock::now() - begin, std::chrono::seconds(2));
        EXPECT_FALSE(start.started);
        EXPECT_EQ(start.error, row.error);
        // A failed start leaves no handle to close and, as checked below, no child that was forked
        // and not reaped.
        EXPECT_EQ(start.info.hProcess, nullptr);
        EXPECT_EQ(start.info.hThread, nullptr);
        EXPECT_EQ(Children(), std::vector<pid_t>());
    }

    STARTUPINFOW startup {};
    PROCESS_INFORMATION info;
    WCHAR commandLine[] = u"/bin/true";
    // Four argument errors: no startup record, no command line, a program name apart from the
    // command line, and a start directory. The last two are valid in Win32 but refused by this
    // layer.
    EXPECT_FALSE(CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CreateProcessW(u"/bin/true", commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, u"/", &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Processes, TheShowStateReachesTheChildAndNoInheritedOneDoes)
{
    // Stands for a show state that this process was itself started with; the 7 must not reach a
    // child, not even one started without a show state.
    setenv(win32::StartupShowWindowVariable, "7", 1);
    const struct {
        const char* label;
        std::optional<WORD> showWindow;
        std::string seen;
    } rows[] = {
        { "hidden", WORD(SW_HIDE), "0" },
        { "maximised", WORD(SW_SHOWMAXIMIZED), "3" },
        { "none asked", std::nullopt, "unset" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string out = (m_root / "show").string();
        // The shell prints "unset" if the variable is absent, whereas an empty one would print
        // nothing, so the two cases stay apart.
        EXPECT_EQ(RunToEnd(u"/bin/sh -c \"printf %s ${" + U(win32::StartupShowWindowVariable) + u"-unset} > '" + U(out) + u"'\"",
                      row.showWindow),
            0u);
        EXPECT_EQ(ReadBytes(out), row.seen);
    }
    unsetenv(win32::StartupShowWindowVariable);
}

// Our standard streams for the duration: input from a pipe holding a line, output and errors
// into a file.
class StandardStreams {
public:
    explicit StandardStreams(const fs::path& output)
    {
        // Keeps copies of the three streams, from which the destructor puts them back.
        for (int fd = 0; fd < 3; ++fd)
            m_saved[fd] = dup(fd);
        int input[2];
        if (pipe(input) == 0) {
            (void)!write(input[1], "data\n", 5);
            // With the write end closed, a reader finds end of input after the one line instead of
            // waiting for more.
            close(input[1]);
            dup2(input[0], 0);
            close(input[0]);
        }
        // The descriptor itself closes on exec, but the copies made by dup2 do not, so streams 1
        // and 2 can pass to a child. Both share one file position, and errors therefore follow
        // output instead of overwriting it.
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, 1);
        dup2(file, 2);
        close(file);
    }
    ~StandardStreams()
    {
        for (int fd = 0; fd < 3; ++fd) {
            // dup2 closes the temporary stream and puts the saved one back in a single step; the
            // saved copy is then no longer needed.
            dup2(m_saved[fd], fd);
            close(m_saved[fd]);
        }
    }

private:
    int m_saved[3] { -1, -1, -1 };
};

TEST_F(Processes, AHiddenConsoleSendsOutputNowhere)
{
    // A new console cuts the child off from our input, so it sees end of file at once. Output and
    // errors are lost if that console is also hidden. Without a new console the show state changes
    // nothing and all three streams are shared.
    const struct {
        const char* label;
        DWORD flags;
        std::optional<WORD> showWindow;
        std::string seen;
    } rows[] = {
        { "new console, hidden", CREATE_NEW_CONSOLE, WORD(SW_HIDE), "" },
        { "new console, shown", CREATE_NEW_CONSOLE, WORD(SW_SHOWNORMAL), "eof\nerr\n" },
        { "new console, no show state", CREATE_NEW_CONSOLE, std::nullopt, "eof\nerr\n" },
        { "shared console, hidden", 0, WORD(SW_HIDE), "got data\nerr\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path output = m_root / "output";
        std::optional<DWORD> exitCode;
        {
            // The block ends before the checks, so that failure messages go to the real output and
            // not into the file under test.
            StandardStreams streams(output);
            exitCode = RunToEnd(u"/bin/sh -c \"if read x; then echo got $x; else echo eof; fi; echo err >&2\"",
                row.showWindow, row.flags);
        }
        EXPECT_EQ(exitCode, 0u);
        EXPECT_EQ(ReadBytes(output), row.seen);
    }
}

// The session id and controlling terminal of the child, from its stat line.
std::pair<long, long> SessionAndTerminal(const std::string& stat)
{
    long session = -1;
    long terminal = -1;
    // Behind the name come state, parent, process group, session and terminal; the first three are
    // skipped. If the line cannot be read, both values stay at -1, which matches no expectation
    // below.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos)
        std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %ld %ld", &session, &terminal);
    return { session, terminal };
}

TEST_F(Processes, ANewConsoleIsASessionOfItsOwnWithoutTerminal)
{
    const std::string out = (m_root / "stat").string();
    // The shell replaces $$ with its own id before cat runs, so the line describes the started
    // process even if cat is a child of the shell.
    const std::u16string commandLine = u"/bin/sh -c \"cat /proc/$$/stat > '" + U(out) + u"'\"";

    const Start own = StartProcess(commandLine, SW_HIDE, NORMAL_PRIORITY_CLASS | CREATE_NEW_CONSOLE);
    ASSERT_TRUE(own.started);
    EXPECT_EQ(Finish(own.info), 0u);
    const auto [session, terminal] = SessionAndTerminal(ReadBytes(out));
    // The session bears the child's own process id, so the child is its leader; terminal 0 means
    // that it has none.
    EXPECT_EQ(session, long(own.info.dwProcessId));
    EXPECT_NE(session, long(getsid(0)));
    EXPECT_EQ(terminal, 0);

    // Without CREATE_NEW_CONSOLE the child stays in the session of this process.
    const Start shared = StartProcess(commandLine, SW_HIDE, NORMAL_PRIORITY_CLASS);
    ASSERT_TRUE(shared.started);
    EXPECT_EQ(Finish(shared.info), 0u);
    EXPECT_EQ(SessionAndTerminal(ReadBytes(out)).first, long(getsid(0)));
}

TEST_F(Processes, OnlyTheStandardStreamsReachTheChild)
{
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // A copy made by dup2 does not close on exec, so it would reach the child unless the launcher
    // prevents that.
    ASSERT_EQ(dup2(stray, 57), 57);
    close(stray);
    // test returns 1 if the path does not exist, so 1 means that the descriptor did not get
    // through.
    const std::optional<DWORD> exitCode = RunToEnd(u"/bin/sh -c \"test -e /proc/$$/fd/57\"");
    close(57);
    EXPECT_EQ(exitCode, 1u);
}

TEST_F(Processes, WaitTimesOutWhileRunningAndReturnsSoonAfterTheEnd)
{
    const Start start = StartProcess(u"/bin/sh -c \"sleep 0.5; exit 4\"");
    ASSERT_TRUE(start.started);
    const Clock::time_point begin = Clock::now();
    // A time-out of 0 asks for the state without waiting.
    EXPECT_EQ(WaitForSingleObject(start.info.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(start.info.hProcess, 100), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(100));
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(start.info.hProcess, &exitCode));
    EXPECT_EQ(exitCode, STILL_ACTIVE);

    // The thread handle can be waited on as well and is signalled when the process ends.
    EXPECT_EQ(WaitForSingleObject(start.info.hThread, 20000), WAIT_OBJECT_0);
    const auto waited = Clock::now() - begin;
    // The clock was started after the process, so part of its half second may already be over;
    // hence 400 and not 500.
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    EXPECT_LT(waited, std::chrono::seconds(5));
    // An ended process stays signalled: this wait and the one inside Finish succeed again, and the
    // exit code is still there to read.
    EXPECT_EQ(WaitForSingleObject(start.info.hProcess, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Finish(start.info), 4u);
}

TEST_F(Processes, HandlesAreCheckedNeverTrusted)
{
    const Start start = StartProcess(u"/bin/true");
    ASSERT_TRUE(start.started);
    DWORD exitCode = 0;
    // A thread handle is valid for waiting but has no exit code of a process to give.
    EXPECT_FALSE(GetExitCodeProcess(start.info.hThread, &exitCode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GetExitCodeProcess(start.info.hProcess, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Finish(start.info), 0u);

    int local = 0;
    // Two handles that Finish has closed, a null, the address of a local that was not issued as a
    // handle, and -1, which Win32 uses as a pseudo-handle for the current process. All must be
    // refused by lookup, without reading what they point to.
    const HANDLE rows[] = { start.info.hProcess, start.info.hThread, nullptr, reinterpret_cast<HANDLE>(&local),
        reinterpret_cast<HANDLE>(std::uintptr_t(-1)) };
    for (HANDLE handle : rows) {
        SCOPED_TRACE(reinterpret_cast<std::uintptr_t>(handle));
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(GetExitCodeProcess(handle, &exitCode));
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
}

TEST_F(Processes, ManyRunsLeaveNoDescriptorAndNoChild)
{
    // One descriptor lost per run would show as a growth of 200.
    const int descriptors = OpenDescriptors();
    for (int run = 0; run < 200; ++run)
        ASSERT_EQ(RunToEnd(u"/bin/sh -c \"exit 3\""), 3u) << run;
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Children(), std::vector<pid_t>());
}

TEST_F(Processes, AProcessWhoseHandlesAreClosedWhileItRunsIsReapedWhenItEnds)
{
    const int descriptors = OpenDescriptors();
    const Start start = StartProcess(u"/bin/sh -c \"sleep 0.3\"");
    ASSERT_TRUE(start.started);
    EXPECT_TRUE(CloseHandle(start.info.hThread));
    EXPECT_TRUE(CloseHandle(start.info.hProcess));
    // Closing the handles neither ends the process nor waits for it: the child is still listed
    // while its sleep runs.
    EXPECT_EQ(Children(), std::vector<pid_t> { pid_t(start.info.dwProcessId) });
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    // No handle is left to wait on, so the test polls until both the child and the descriptors
    // held for it are gone, for ten seconds at the longest.
    while ((!Children().empty() || OpenDescriptors() != descriptors) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Children(), std::vector<pid_t>());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(Processes, ABatchScriptRunsInTheInterpreterBesideTheExecutable)
{
    // The script needs no execute permission, because the interpreter reads it. Its path has a
    // blank and is passed without quotes, so it is also found by trying prefixes.
    Place("with space/Run me.BAT", "EXIT 7\r\n", false);
    const Start start = StartProcess(R(u"with space/Run me.BAT"));
    // The interpreter may not have been built. The start must then fail with ERROR_FILE_NOT_FOUND,
    // and the run of the script is left out.
    if (!fs::exists(fs::path(TEST_BIN_DIR) / "batchcmd")) {
        EXPECT_FALSE(start.started);
        EXPECT_EQ(start.error, ERROR_FILE_NOT_FOUND);
        return;
    }
    ASSERT_TRUE(start.started) << start.error;
    EXPECT_EQ(Finish(start.info), 7u);
}

}
