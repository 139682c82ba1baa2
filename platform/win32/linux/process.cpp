#include "win32/process.h"

#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"
#include "win32/message_wait.h"
#include "win32/spawn.h"
#include "win32/startup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

extern char** environ;

namespace {

using win32::ProcessLaunch;

// Where an installation keeps the interpreter, relative to the parent of the programs' folder.
constexpr char16_t InstalledInterpreterFolder[] = INSTALLED_INTERPRETER_FOLDER;

// How long a wait that finds a message already pending lets the process end first, in ms.
constexpr int PendingMessageGrace = 5;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - std::ptrdiff_t(suffix.size()),
        [](char16_t a, char16_t b) { return AsciiUpper(a) == AsciiUpper(b); });
}

bool IsBatchScript(std::u16string_view path)
{
    return EndsWithIgnoringCase(path, u".BAT") || EndsWithIgnoringCase(path, u".CMD");
}

std::u16string DirectoryPart(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string Joined(std::u16string directory, std::u16string_view name)
{
    if (!directory.empty() && directory.back() != u'/')
        directory += u'/';
    directory += name;
    return directory;
}

enum class FileUse { Any, Run };

// Why path names no file for the use (an errno), or 0 when it does: any file but a directory;
// to run, a script for the interpreter or an executable regular file.
int FileError(const std::u16string& path, FileUse use = FileUse::Any)
{
    const std::optional<std::string> bytes = win32::ToFileName(path);
    if (!bytes)
        return ENOENT;
    struct stat status {};
    if (stat(bytes->c_str(), &status) != 0)
        return errno;
    if (S_ISDIR(status.st_mode))
        return EACCES;
    if (use == FileUse::Run && !IsBatchScript(path) && (!S_ISREG(status.st_mode) || access(bytes->c_str(), X_OK) != 0))
        return EACCES;
    return 0;
}

struct Located {
    std::u16string path;
    bool asNamed { true };
};

// A name with a '/' is taken from the current directory; a bare one is looked for the classic
// way: beside the running executable, in the current directory, then along PATH.
std::optional<Located> Locate(std::u16string_view name, FileUse use, int& error)
{
    const std::u16string current = win32::CurrentDirectory();
    if (name.find(u'/') != std::u16string_view::npos) {
        const std::u16string path = name.starts_with(u'/') ? std::u16string(name) : Joined(current, name);
        error = FileError(path, use);
        if (error != 0)
            return std::nullopt;
        return Located { path, true };
    }
    std::vector<std::pair<std::u16string, bool>> directories { { DirectoryPart(win32::ExecutablePath()), false },
        { current, true } };
    if (const char* searchPath = std::getenv("PATH")) {
        std::string_view rest(searchPath);
        for (;;) {
            const size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            directories.emplace_back(entry.empty() ? current : win32::FromFileName(entry), entry.empty());
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    error = ENOENT;
    for (const auto& [directory, isCurrent] : directories) {
        if (directory.empty())
            continue;
        const std::u16string path = Joined(directory, name);
        if (FileError(path, use) == 0)
            return Located { path, isCurrent };
    }
    return std::nullopt;
}

// The classic C run-time rules: blanks separate arguments outside quotes; 2n backslashes and a
// quote give n backslashes and open or close a quoted part; 2n+1 backslashes and a quote give n
// backslashes and a quote; inside a quoted part two quotes give one; other backslashes stay.
std::vector<std::u16string> SplitArguments(std::u16string_view text)
{
    std::vector<std::u16string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i == text.size())
            return arguments;
        std::u16string argument;
        bool quoted = false;
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            size_t backslashes = 0;
            while (i < text.size() && text[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < text.size() && text[i] == u'"') {
                argument.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                    argument += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, u'\\');
                if (i < text.size() && (quoted || !IsBlank(text[i])))
                    argument += text[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
}

// The program's name as the classic run time reads the first argument: a quoted part up to the
// next quote, else up to the first blank, with no escapes.
std::pair<std::u16string, std::u16string_view> FirstArgument(std::u16string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    if (text.starts_with(u'"')) {
        const size_t close = text.find(u'"', 1);
        if (close == std::u16string_view::npos)
            return { std::u16string(text.substr(1)), {} };
        return { std::u16string(text.substr(1, close - 1)), text.substr(close + 1) };
    }
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    return { std::u16string(text.substr(0, end)), text.substr(end) };
}

struct NamedProgram {
    std::u16string named;
    Located located;
    std::u16string_view rest;
};

// An unquoted path may hold spaces: each prefix ending at a blank is tried, shortest first. A
// prefix counts only where it names something that can run: a plain file "x" beside a folder
// "x y" is no program, and the search goes on to "x y/...".
std::optional<NamedProgram> ProgramOfCommandLine(std::u16string_view commandLine)
{
    while (!commandLine.empty() && IsBlank(commandLine.front()))
        commandLine.remove_prefix(1);
    int error = ENOENT;
    if (commandLine.starts_with(u'"')) {
        auto [named, rest] = FirstArgument(commandLine);
        std::optional<Located> located = named.empty() ? std::nullopt : Locate(named, FileUse::Any, error);
        if (!located) {
            SetLastError(win32::ErrorFromFileErrno(error, win32::ToFileName(named).value_or("")));
            return std::nullopt;
        }
        return NamedProgram { named, *located, rest };
    }
    int firstError = 0;
    for (size_t end = 0; end <= commandLine.size(); ++end) {
        if (end < commandLine.size() && !IsBlank(commandLine[end]))
            continue;
        if (end == 0 || IsBlank(commandLine[end - 1]))
            continue;
        const std::u16string_view named = commandLine.substr(0, end);
        if (std::optional<Located> located = Locate(named, FileUse::Run, error))
            return NamedProgram { std::u16string(named), *located, commandLine.substr(end) };
        if (firstError == 0)
            firstError = error;
    }
    const std::u16string first = FirstArgument(commandLine).first;
    SetLastError(win32::ErrorFromFileErrno(firstError == 0 ? ENOENT : firstError,
        win32::ToFileName(first).value_or("")));
    return std::nullopt;
}

// Processes and their handles.

struct ProcessObject {
    ProcessObject(pid_t id, int fd) : pid(id), pidfd(fd) {}
    ProcessObject(const ProcessObject&) = delete;
    ProcessObject& operator=(const ProcessObject&) = delete;
    ~ProcessObject();

    const pid_t pid;
    const int pidfd;
    std::mutex mutex;
    bool reaped { false };
    DWORD exitCode { STILL_ACTIVE };
};

enum class HandleKind { Process, Thread };

struct HandleEntry {
    HandleKind kind { HandleKind::Process };
    std::shared_ptr<ProcessObject> process;
};

std::atomic<bool> exiting { false };

// Handle values are numbers that are never reused, so a closed handle stays invalid and no
// handle is ever dereferenced.
class HandleTable {
public:
    ~HandleTable() { exiting = true; }

    HANDLE Add(HandleKind kind, std::shared_ptr<ProcessObject> process)
    {
        std::lock_guard lock(m_mutex);
        m_next += 4;
        m_entries.emplace(m_next, HandleEntry { kind, std::move(process) });
        return reinterpret_cast<HANDLE>(m_next);
    }

    std::optional<HandleEntry> Find(HANDLE handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == m_entries.end())
            return std::nullopt;
        return found->second;
    }

    std::optional<HandleEntry> Remove(HANDLE handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(reinterpret_cast<std::uintptr_t>(handle));
        if (found == m_entries.end())
            return std::nullopt;
        HandleEntry entry = std::move(found->second);
        m_entries.erase(found);
        return entry;
    }

private:
    std::mutex m_mutex;
    std::uintptr_t m_next { 0x1000 };
    std::unordered_map<std::uintptr_t, HandleEntry> m_entries;
};

HandleTable handles;

// Children whose reaper thread could not be started; reaped by later starts.
std::mutex orphanMutex;
std::vector<int> orphans;

// Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage, so it goes through syscall().
int OpenPidfd(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0u)); }

enum class Reaping { IfEnded, WaitForEnd };
enum class Reaped { ByThisCall, Before, NotYet, Failed };

// Where this call reaps the process, info holds how it ended. Before: nothing is left to
// reap (errno is ECHILD); Failed: waitid failed otherwise, errno says why.
Reaped Reap(int pidfd, Reaping reaping, siginfo_t& info)
{
    info = {};
    for (;;) {
        if (waitid(idtype_t(P_PIDFD), id_t(pidfd), &info, WEXITED | (reaping == Reaping::IfEnded ? WNOHANG : 0)) == 0)
            return info.si_pid != 0 ? Reaped::ByThisCall : Reaped::NotYet;
        if (errno == ECHILD)
            return Reaped::Before;
        if (errno != EINTR)
            return Reaped::Failed;
    }
}

void SweepOrphans()
{
    std::lock_guard lock(orphanMutex);
    std::erase_if(orphans, [](int pidfd) {
        siginfo_t info;
        const Reaped reaped = Reap(pidfd, Reaping::IfEnded, info);
        if (reaped != Reaped::ByThisCall && reaped != Reaped::Before)
            return false;
        close(pidfd);
        return true;
    });
}

ProcessObject::~ProcessObject()
{
    if (reaped || exiting) {
        close(pidfd);
        return;
    }
    try {
        std::thread([fd = pidfd] {
            siginfo_t info;
            Reap(fd, Reaping::WaitForEnd, info);
            close(fd);
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(orphanMutex);
        orphans.push_back(pidfd);
    }
}

DWORD ExitCodeOf(const siginfo_t& info)
{
    if (info.si_code == CLD_EXITED)
        return DWORD(info.si_status);
    return DWORD(128 + info.si_status);
}

enum class Accepted { ProcessHandle, ProcessOrThreadHandle };

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle, Accepted accepted)
{
    const std::optional<HandleEntry> entry = handles.Find(handle);
    if (!entry || (accepted == Accepted::ProcessHandle && entry->kind != HandleKind::Process)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return entry->process;
}

std::vector<std::string> ChildEnvironment(std::optional<WORD> showWindow)
{
    const std::string prefix = std::string(win32::StartupShowWindowVariable) + "=";
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!std::string_view(*entry).starts_with(prefix))
            environment.emplace_back(*entry);
    }
    if (showWindow)
        environment.push_back(prefix + std::to_string(*showWindow));
    return environment;
}

}

namespace win32 {

std::u16string InterpreterDirectory() { return InterpreterDirectoryFor(DirectoryPart(ExecutablePath())); }

std::u16string InterpreterDirectoryFor(const std::u16string& executableDirectory)
{
    if (executableDirectory.empty() || FileError(Joined(executableDirectory, InterpreterName)) == 0)
        return executableDirectory;
    // The executable's path is free of links and of "..", so its parent is found by name.
    const std::u16string parent = DirectoryPart(executableDirectory.substr(0, executableDirectory.size() - 1));
    const std::u16string installed = parent.empty() ? parent : parent + InstalledInterpreterFolder;
    if (!installed.empty() && FileError(Joined(installed, InterpreterName)) == 0)
        return installed;
    return executableDirectory;
}

std::optional<ProcessLaunch> PlanProcessLaunch(std::u16string_view commandLine, const std::u16string& interpreterDirectory)
{
    std::optional<NamedProgram> program = ProgramOfCommandLine(commandLine);
    if (!program)
        return std::nullopt;
    std::vector<std::u16string> arguments = SplitArguments(program->rest);
    arguments.insert(arguments.begin(), program->named);
    if (!IsBatchScript(program->located.path))
        return ProcessLaunch { program->located.path, std::move(arguments) };

    const std::u16string interpreter = Joined(interpreterDirectory, InterpreterName);
    if (interpreterDirectory.empty() || FileError(interpreter) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    // The child keeps this process's current directory, so a script named from it is found there.
    if (!program->named.starts_with(u'/') && !program->located.asNamed)
        arguments[0] = program->located.path;
    arguments.insert(arguments.begin(), interpreter);
    return ProcessLaunch { interpreter, std::move(arguments) };
}

}

namespace {

// What the child gets besides its program and arguments: a new console has no terminal and
// reads nothing; a hidden one writes nowhere as well.
void PrepareChild(win32::SpawnSettings& settings, DWORD creationFlags, const STARTUPINFOW& startupInfo)
{
    const bool showWindowGiven = (startupInfo.dwFlags & STARTF_USESHOWWINDOW) != 0;
    const bool newConsole = (creationFlags & CREATE_NEW_CONSOLE) != 0;
    settings.CloseOthers();
    settings.ResetSignals();
    if (!newConsole)
        return;
    settings.NewSession();
    settings.OpenNull(0, O_RDONLY);
    if (showWindowGiven && startupInfo.wShowWindow == SW_HIDE) {
        settings.OpenNull(1, O_WRONLY);
        settings.OpenNull(2, O_WRONLY);
    }
}

// Gives the started child its handles; a child that cannot be watched is ended and refused.
BOOL AdoptChild(pid_t pid, PROCESS_INFORMATION& processInformation)
{
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0) {
        const int error = errno;
        // ESRCH: the system reaped it already (SIGCHLD ignored), and the number may be another's.
        if (error != ESRCH) {
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
        }
        SetLastError(win32::ErrorFromErrno(error));
        return FALSE;
    }
    const auto process = std::make_shared<ProcessObject>(pid, pidfd);
    processInformation.hProcess = handles.Add(HandleKind::Process, process);
    processInformation.hThread = handles.Add(HandleKind::Thread, process);
    processInformation.dwProcessId = DWORD(pid);
    processInformation.dwThreadId = DWORD(pid);
    return TRUE;
}

}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL, DWORD creationFlags,
    void* environment, LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
    PROCESS_INFORMATION* processInformation)
{
    SweepOrphans();
    // The program always comes from the command line, and the child keeps this process's
    // environment and current directory.
    if (applicationName || !commandLine || environment || currentDirectory || !startupInfo || !processInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::optional<ProcessLaunch> launch = win32::PlanProcessLaunch(commandLine, win32::InterpreterDirectory());
    if (!launch)
        return FALSE;
    const std::optional<std::string> program = win32::ToFileName(launch->program);
    std::optional<win32::ArgumentVector> arguments = win32::ArgumentVector::From(launch->arguments);
    if (!program || !arguments) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    const bool showWindowGiven = (startupInfo->dwFlags & STARTF_USESHOWWINDOW) != 0;
    win32::ArgumentVector childEnvironment(
        ChildEnvironment(showWindowGiven ? std::optional<WORD>(startupInfo->wShowWindow) : std::nullopt));
    win32::SpawnSettings settings;
    PrepareChild(settings, creationFlags, *startupInfo);
    pid_t pid = 0;
    if (const int error = settings.Spawn(*program, *arguments, childEnvironment.Get(), pid)) {
        SetLastError(win32::ErrorFromFileErrno(error, *program));
        return FALSE;
    }
    return AdoptChild(pid, *processInformation);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    const std::shared_ptr<ProcessObject> process = ProcessOf(handle, Accepted::ProcessOrThreadHandle);
    if (!process)
        return WAIT_FAILED;
    {
        std::lock_guard lock(process->mutex);
        if (process->reaped)
            return WAIT_OBJECT_0;
    }
    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds == INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    const auto millisecondsLeft = [&] {
        if (forever)
            return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return int(std::clamp<long long>(left, 0, INT_MAX));
    };
    // A wait with a time-out on the thread of the windows ends early, with WAIT_TIMEOUT, when
    // a window message is pending, so that the caller's loop dispatches it at once. A message
    // already pending when the wait begins gives a process that ends at once its moment first,
    // and where the loop has not turned since the previous wait it is old news: the wait then
    // waits on the process alone, as a plain one does.
    win32::MessageWait messages(!forever && milliseconds > 0);
    bool watchMessages = messages.WatchesMessages();
    bool probing = watchMessages;
    for (;;) {
        const int timeout = probing ? 0 : millisecondsLeft();
        const win32::DescriptorWait waited
            = watchMessages ? messages.Poll(process->pidfd, timeout) : win32::MessageWait::PollAlone(process->pidfd, timeout);
        if ((waited.events & POLLNVAL) != 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (waited.events != 0)
            return WAIT_OBJECT_0;
        if (waited.error != 0 && waited.error != EINTR) {
            SetLastError(win32::ErrorFromErrno(waited.error));
            return WAIT_FAILED;
        }
        if (waited.messagePending && !probing)
            return WAIT_TIMEOUT;
        if (waited.messagePending && !messages.LoopTurnedSinceLastWait()) {
            watchMessages = false;
        } else if (waited.messagePending) {
            const win32::DescriptorWait grace
                = win32::MessageWait::PollAlone(process->pidfd, std::min(millisecondsLeft(), PendingMessageGrace));
            return (grace.events & POLLIN) != 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
        if (!probing && !forever && Clock::now() >= deadline)
            return WAIT_TIMEOUT;
        probing = false;
    }
}

BOOL GetExitCodeProcess(HANDLE handle, DWORD* exitCode)
{
    const std::shared_ptr<ProcessObject> process = ProcessOf(handle, Accepted::ProcessHandle);
    if (!process)
        return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(process->mutex);
    if (!process->reaped) {
        siginfo_t info;
        switch (Reap(process->pidfd, Reaping::IfEnded, info)) {
        case Reaped::ByThisCall:
            process->reaped = true;
            process->exitCode = ExitCodeOf(info);
            break;
        case Reaped::NotYet: break;
        case Reaped::Before:
        case Reaped::Failed: SetLastError(win32::ErrorFromErrno(errno)); return FALSE;
        }
    }
    *exitCode = process->exitCode;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    std::optional<HandleEntry> entry = handles.Remove(handle);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
