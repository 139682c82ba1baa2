#pragma once
// Starting a program as a process of its own, waiting for it and reading its exit code.
//  [X] CreateProcessW on posix_spawn, the program taken from the command line; the child
//      keeps this process's environment and current directory. The command line is split the
//      classic way: the program path first, quoted, or unquoted with spaces, found by trying
//      each prefix that ends at a space and names a program that can run (an executable file,
//      or a script for the interpreter), shortest first; a bare name is looked up beside the
//      running executable, in the current directory, then along PATH. The rest becomes the
//      arguments by the classic C run-time rules (quotes, backslashes before quotes).
//  [X] A path ending in ".BAT" or ".CMD" (any case) starts the interpreter batchcmd, found
//      beside the running executable or else in ../libexec/<package>/ relative to it, with
//      the script and its arguments.
//  [X] CREATE_NEW_CONSOLE: a session of its own with no terminal; standard input from
//      /dev/null. Hidden (STARTF_USESHOWWINDOW, SW_HIDE): output goes to /dev/null as well;
//      otherwise the output goes where this process's goes. Without it the process shares
//      this one's session and standard streams.
//  [X] The show state goes into the child's environment (win32/startup.h); one inherited
//      from this process never does.
//  [X] Only standard input, output and error reach the child; its signals start at their
//      defaults, none blocked.
//  [X] WaitForSingleObject on a process (or its thread) handle: poll on a pidfd. On the
//      thread of the windows, a wait with a time-out also ends, with WAIT_TIMEOUT, as soon
//      as a window message is pending (win32/message_wait.h), so that a loop of short waits
//      and message dispatching serves the windows at once; a message pending before the wait
//      began ends it only after a few milliseconds, giving a process that ends at once the
//      first word. INFINITE waits and other threads' waits see no messages.
//  [X] GetExitCodeProcess: STILL_ACTIVE while it runs; the exit status (0..255) once ended;
//      128 + the signal number, as POSIX shells report it, for a process that a signal ended.
//  [X] CloseHandle; a process whose last handle is closed while it runs is reaped when it
//      ends, by a thread of its own. Closed or foreign handles give ERROR_INVALID_HANDLE.
//  [ ] An application name, a current directory or an environment block of the caller's
//      (each refused with ERROR_INVALID_PARAMETER), handle inheritance, STARTUPINFOW's other
//      fields, priority classes, suspended starts, TerminateProcess.

#include "win32/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
inline constexpr DWORD CREATE_NEW_CONSOLE = 0x10;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 259;

// The record as the 32-bit programs know it: 68 bytes. The fields that hold pointers and
// handles there are 32-bit placeholders here, so that the size the programs put into cb
// stays the classic one; the layer takes none of them, and they must be zero.
struct STARTUPINFOW {
    DWORD cb { 0 };
    std::uint32_t lpReserved { 0 };
    std::uint32_t lpDesktop { 0 };
    std::uint32_t lpTitle { 0 };
    DWORD dwX { 0 };
    DWORD dwY { 0 };
    DWORD dwXSize { 0 };
    DWORD dwYSize { 0 };
    DWORD dwXCountChars { 0 };
    DWORD dwYCountChars { 0 };
    DWORD dwFillAttribute { 0 };
    DWORD dwFlags { 0 };
    WORD wShowWindow { 0 };
    WORD cbReserved2 { 0 };
    std::uint32_t lpReserved2 { 0 };
    std::uint32_t hStdInput { 0 };
    std::uint32_t hStdOutput { 0 };
    std::uint32_t hStdError { 0 };
};
static_assert(sizeof(STARTUPINFOW) == 68);

struct PROCESS_INFORMATION {
    HANDLE hProcess { nullptr };
    HANDLE hThread { nullptr };
    DWORD dwProcessId { 0 };
    DWORD dwThreadId { 0 };
};

// On failure: FALSE, the last error set, and no process left behind.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes,
    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
    LPCWSTR currentDirectory, STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInformation);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
BOOL CloseHandle(HANDLE handle);

namespace win32 {

inline constexpr char16_t InterpreterName[] = u"batchcmd";

// What CreateProcessW runs for a command line: the file to execute and the arguments it gets,
// the first of them its name as the command line gives it.
struct ProcessLaunch {
    std::u16string program;
    std::vector<std::u16string> arguments;
    bool operator==(const ProcessLaunch&) const = default;
};

// Empty, with the last error set, when the command line names nothing that can be started.
// The program is always given in full. A script's path goes to the interpreter as the command
// line names it where that names the same file from the current directory, else in full.
std::optional<ProcessLaunch> PlanProcessLaunch(std::u16string_view commandLine, const std::u16string& interpreterDirectory);

// The folder of the interpreter for the running executable's directory: that directory when
// the interpreter lies beside it (a build tree, a portable folder), else the installed
// folder when it lies there, else that directory again (where starting a script then fails).
std::u16string InterpreterDirectoryFor(const std::u16string& executableDirectory);
std::u16string InterpreterDirectory();

}
