/*
 * Runs a batch script line by line. RunScript cuts the bytes into lines; RunLine expands one,
 * opens its redirections and hands the rest to RunCommand, which picks a built-in command or
 * RunExternal. The lines share m_errorLevel, whose last value becomes the script's result,
 * m_exited, which stops the loop, and the process's current folder, which CD changes for all that
 * follows. Errors in the line itself go to the interpreter's error descriptor, those of a command
 * to wherever the line redirected them.
 */
#include "cmd/Interpreter.h"

#include "cmd/DirectoryListing.h"
#include "cmd/Program.h"
#include "cmd/Trust.h"
#include "win32/codepage.h"
#include "win32/error.h"
#include "win32/file.h"
#include "win32/filename.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace cmd {

namespace {

// These texts bring their own line end and go through Write, not Line.
constexpr char16_t LineTooLong[] = u"入力行が長すぎます。\r\n";
constexpr char16_t SyntaxError[] = u"コマンドの構文が誤っています。\r\n";

// Used for messages: the current folder is put in front and nothing is normalised, so "../a" in
// "/work" shows as "/work/../a".
std::u16string AbsoluteName(const std::u16string& name)
{
    if (!name.empty() && name.front() == u'/')
        return name;
    std::u16string directory = win32::CurrentDirectory();
    if (directory.empty() || directory.back() != u'/')
        directory += u'/';
    return directory + name;
}

// Owns one descriptor and closes it at the end of its scope. Copying is barred because two owners
// would close the same number twice; a negative value stands for a failed open and is left alone.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The classic message for a redirection target that cannot be opened.
std::u16string OpenFailureMessage(int error)
{
    // Folds several errno values into the two classic answers; a redirection to a folder (EISDIR),
    // for instance, reads as access denied.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return win32::SystemErrorMessage(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
        return win32::SystemErrorMessage(ERROR_ACCESS_DENIED);
    default:
        return win32::SystemErrorMessage(win32::ErrorFromErrno(error));
    }
}

// Returns a descriptor that the caller must close, or -1 once the reason has been written to err.
int OpenRedirection(const Redirection& redirection, Console& err)
{
    if (redirection.target.empty()) {
        err.Write(SyntaxError);
        return -1;
    }
    const std::optional<std::string> path = win32::ToFileName(redirection.target);
    // A name such as C:out.txt is turned down, where it would otherwise be an ordinary file name
    // here.
    if (!path || HasDriveLetter(redirection.target)) {
        err.Write(win32::SystemErrorMessage(ERROR_PATH_NOT_FOUND));
        return -1;
    }
    // The target is opened in the folder that was judged, whatever happens to its path meanwhile.
    const size_t slash = path->rfind('/');
    // "out.txt" gives "." and "out.txt", "/x" gives "/" and "x", "logs/" gives "logs" and an empty
    // name, which is passed on as ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    const std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
    const FileDescriptor directory(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        err.Write(OpenFailureMessage(errno));
        return -1;
    }
    std::u16string refusal;
    const int fd = OpenOutput(directory.get(), name.empty() ? "." : name, redirection.append, refusal);
    if (fd >= 0)
        return fd;
    // An empty refusal means that the open itself failed and errno tells why, so nothing may come
    // between that call and this test that changes errno.
    if (refusal.empty())
        err.Write(OpenFailureMessage(errno));
    else
        err.Write(u"ファイル \"" + AbsoluteName(redirection.target) + u"\" には書き込みません。" + refusal + u"。\r\n");
    return -1;
}

bool HasWildcard(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

// Asks before every file of a folder goes, as the classic DEL does for "*" and "*.*"; only a
// "Y" answer on standard input goes on.
bool ConfirmAll(const std::u16string& pattern, Console& out)
{
    out.Write(AbsoluteName(pattern) + u", よろしいですか (Y/N)? ");
    char answer[64] {};
    // The first byte decides; end of input and a read error count as a no.
    const ssize_t got = read(0, answer, sizeof answer - 1);
    out.Write(u"\r\n");
    return got > 0 && (answer[0] == 'Y' || answer[0] == 'y');
}

// The files a DEL name stands for: the name itself, or with "*" and "?" in its last part the
// matching entries of its folder (matched as DIR matches them, without regard to case; folders
// and links to folders are left out). None when the user declined.
std::optional<std::vector<std::u16string>> MatchingFiles(const std::u16string& name, Console& out)
{
    const size_t slash = name.find_last_of(u'/');
    const std::u16string directory = slash == std::u16string::npos ? std::u16string() : name.substr(0, slash + 1);
    std::u16string pattern = name.substr(directory.size());
    // A plain name is returned without a look at the disk; the deletion itself finds out whether
    // it exists.
    if (!HasWildcard(pattern))
        return std::vector<std::u16string> { name };
    // To fnmatch "*.*" would demand a dot; as "*" it also takes names like README.
    if (pattern == u"*.*")
        pattern = u"*";
    std::vector<std::u16string> files;
    const std::optional<std::string> directoryBytes = win32::ToFileName(directory.empty() ? u"." : directory);
    const std::optional<std::string> patternBytes = win32::ToFileName(pattern);
    // Wildcards in the folder part are not expanded: such a name matches nothing and ends as not
    // found.
    DIR* dir = directoryBytes && patternBytes && !HasWildcard(directory) ? opendir(directoryBytes->c_str()) : nullptr;
    if (!dir)
        return files;
    while (const dirent* entry = readdir(dir)) {
        struct stat status {};
        // The status follows links, so a link to a folder is left out, while a dangling link fails
        // the call and stays in. FNM_PERIOD spares dot files unless the pattern starts with a dot
        // itself.
        if (fnmatch(patternBytes->c_str(), entry->d_name, FNM_PERIOD | FNM_CASEFOLD) != 0
            || (fstatat(dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode)))
            continue;
        files.push_back(directory + win32::FromFileName(entry->d_name));
    }
    closedir(dir);
    // readdir has no fixed order; sorting makes the order of deletions and messages repeatable.
    std::sort(files.begin(), files.end());
    // Asked once the matches are known, so an empty folder raises no question.
    if (!files.empty() && pattern == u"*" && !ConfirmAll(name, out))
        return std::nullopt;
    return files;
}

bool IsCommand(const std::u16string& upperName, std::initializer_list<std::u16string_view> names)
{
    for (std::u16string_view name : names) {
        if (upperName == name)
            return true;
    }
    return false;
}

}

// Parameters are quoted once, here, so that ExpandParameters can insert them as they are. The
// first one answers to %0.
Interpreter::Interpreter(std::vector<std::u16string> parameters, int outFd, int errorFd)
    : m_parameters(std::move(parameters))
    , m_outFd(outFd)
    , m_errorFd(errorFd)
{
    for (std::u16string& parameter : m_parameters)
        parameter = QuoteParameter(parameter);
}

int Interpreter::RunScript(std::string_view bytes)
{
    // CR LF, a lone LF and a lone CR each end a line.
    while (!bytes.empty() && !m_exited) {
        const size_t end = bytes.find_first_of("\r\n");
        const std::string_view line = bytes.substr(0, end);
        size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end != std::string_view::npos && bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n')
            ++next;
        // Advances before the line runs; the line is a view into the caller's buffer and stays
        // valid.
        bytes.remove_prefix(next);
        // A locale's code set takes at most four bytes for a UTF-16 unit (UTF-8 three, GB18030
        // four): a longer line is too long whatever it holds, and need not be converted.
        if (line.size() > MaxLineLength * 4) {
            Console(m_errorFd).Write(LineTooLong);
            continue;
        }
        RunLine(win32::FromAnsi(line));
    }
    // Only the low byte is handed back, as in a process exit status: 256 becomes 0 and -1 becomes
    // 255.
    return m_errorLevel & 0xFF;
}

// The order of the steps matters: "@" and labels are judged on the text as written, REM and
// redirections on the expanded text. A parameter that starts with ":" therefore does not turn a
// line into a label.
void Interpreter::RunLine(std::u16string_view line)
{
    Console err(m_errorFd);
    if (line.size() > MaxLineLength) {
        err.Write(LineTooLong);
        return;
    }
    line = Trim(line);
    // Repeated signs with blanks between them go as well: "@ @dir" becomes "dir".
    while (!line.empty() && line.front() == u'@')
        line = Trim(line.substr(1));
    if (line.empty() || line.front() == u':')
        return;

    const std::u16string expanded = ExpandParameters(line, m_parameters);
    // Measured again, since parameters and variables can make a short line long.
    if (expanded.size() > MaxLineLength) {
        err.Write(LineTooLong);
        return;
    }
    // Tested before the redirections are split off, so a ">" in a remark creates no file.
    if (ToUpperAscii(SplitCommandName(expanded).first) == u"REM")
        return;

    const SplitLine split = SplitRedirection(expanded);
    // Every target is opened (and emptied) in turn, as written; the last for a descriptor
    // takes its output. One that cannot be opened ends the line before the command runs.
    std::vector<std::unique_ptr<FileDescriptor>> targets;
    int outFd = m_outFd;
    int errorFd = m_errorFd;
    for (const Redirection& redirection : split.redirections) {
        // The list keeps every target open until the command has ended, including one that a later
        // redirection of the same descriptor replaces. The pointers are needed because
        // FileDescriptor cannot be moved.
        targets.push_back(std::make_unique<FileDescriptor>(OpenRedirection(redirection, err)));
        if (targets.back()->get() < 0) {
            m_errorLevel = 1;
            return;
        }
        (redirection.fd == 2 ? errorFd : outFd) = targets.back()->get();
    }
    Console out(outFd);
    Console errorOut(errorFd);
    RunCommand(split.command, out, errorOut);
    for (const Console* redirected : { &out, &errorOut }) {
        // A built-in's write to a redirected target can fail late, for example on a full disk.
        // That is reported on the interpreter's own error output and replaces the command's error
        // level. External programs write to the descriptor themselves and do not show up here.
        if (redirected->fd() != m_outFd && redirected->fd() != m_errorFd && redirected->error() != 0) {
            err.Write(win32::SystemErrorMessage(win32::ErrorFromErrno(redirected->error())));
            m_errorLevel = 1;
        }
    }
}

void Interpreter::RunCommand(std::u16string_view command, Console& out, Console& err)
{
    // A line of redirections alone, such as "> new.txt", has already done its work by creating the
    // file; the error level stays.
    if (command.empty())
        return;
    // The name keeps its quotes, so a quoted "cd" is not taken for the built-in and is looked up
    // as a program.
    const auto [name, rest] = SplitCommandName(command);
    const std::u16string upperName = ToUpperAscii(name);
    if (IsCommand(upperName, { u"CD", u"CHDIR" }))
        m_errorLevel = ChangeDirectory(rest, out, err);
    else if (upperName == u"DIR")
        m_errorLevel = ListDirectory(rest, out, err);
    else if (IsCommand(upperName, { u"DEL", u"ERASE" }))
        m_errorLevel = DeleteFiles(rest, out, err);
    else if (upperName == u"EXIT")
        Exit(rest);
    else
        RunExternal(command, out.fd(), err.fd(), err);
}

int Interpreter::ChangeDirectory(std::u16string_view argument, Console& out, Console& err)
{
    // The whole rest of the line is one path, so a folder name with blanks needs no quotes.
    const std::u16string path = RemoveQuotes(Trim(argument));
    if (path.empty()) {
        out.Line(win32::CurrentDirectory());
        return 0;
    }
    if (HasDriveLetter(path)) {
        err.Write(win32::SystemErrorMessage(ERROR_INVALID_DRIVE));
        return 1;
    }
    const std::optional<std::string> bytes = win32::ToFileName(path);
    // Whatever the reason chdir fails, the answer is that the path was not found.
    if (!bytes || chdir(bytes->c_str()) != 0) {
        err.Write(win32::SystemErrorMessage(ERROR_PATH_NOT_FOUND));
        return 1;
    }
    return 0;
}

int Interpreter::ListDirectory(std::u16string_view argument, Console& out, Console& err)
{
    const std::u16string path = RemoveQuotes(Trim(argument));
    if (HasDriveLetter(path)) {
        err.Write(win32::SystemErrorMessage(ERROR_INVALID_DRIVE));
        return 1;
    }
    // An empty path reaches ReadDirectory as the current folder.
    const auto result = ReadDirectory(path);
    if (const DWORD* error = std::get_if<DWORD>(&result)) {
        // DIR has its own wording for no match; the other codes use the system's message.
        err.Write(*error == ERROR_FILE_NOT_FOUND ? u"ファイルが見つかりません\r\n" : win32::SystemErrorMessage(*error));
        return 1;
    }
    WriteListing(std::get<DirectoryListing>(result), out);
    // The listing is written before this check, so a failed write shows up as error level 1.
    return out.error() == 0 ? 0 : 1;
}

// Works through all names even after a failure; one failure is enough for error level 1.
int Interpreter::DeleteFiles(std::u16string_view arguments, Console& out, Console& err)
{
    const std::vector<std::u16string> names = SplitWords(arguments);
    if (names.empty()) {
        err.Write(SyntaxError);
        return 1;
    }
    int errorLevel = 0;
    for (const std::u16string& name : names) {
        if (HasDriveLetter(name)) {
            err.Write(win32::SystemErrorMessage(ERROR_INVALID_DRIVE));
            errorLevel = 1;
            continue;
        }
        const std::optional<std::vector<std::u16string>> files = MatchingFiles(name, out);
        // No value means the user declined, which is not an error, unlike the empty list below.
        if (!files)
            continue;
        if (files->empty()) {
            err.Write(AbsoluteName(name) + u" が見つかりませんでした。\r\n");
            errorLevel = 1;
            continue;
        }
        for (const std::u16string& file : *files) {
            if (DeleteFileW(file.c_str()))
                continue;
            errorLevel = 1;
            // Fetched before anything else is called, since a later call may replace the last
            // error.
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
                err.Write(AbsoluteName(file) + u" が見つかりませんでした。\r\n");
            else
                err.Write(AbsoluteName(file) + u"\r\n" + win32::SystemErrorMessage(error));
        }
    }
    return errorLevel;
}

// "exit /b 3" and "exit 3" do the same here: set the level and let RunScript stop after this line.
// Without a number the level of the previous command stands.
void Interpreter::Exit(std::u16string_view argument)
{
    m_exited = true;
    std::vector<std::u16string> words = SplitWords(argument);
    if (!words.empty() && ToUpperAscii(words.front()) == u"/B")
        words.erase(words.begin());
    if (words.empty())
        return;
    // As the classic run time reads a number: blanks, a sign and the digits that follow, 0
    // where there are none, held to the 32-bit range where there are too many.
    std::string digits;
    // A character outside ASCII becomes "?", which ends the number like any other non-digit.
    for (char16_t c : words.front())
        digits += c < 0x80 ? char(c) : '?';
    // "12abc" gives 12 and "abc" gives 0. strtoll stops at the long long limits on overflow, and
    // the clamp then brings 99999999999 down to 2147483647.
    const long long code = std::strtoll(digits.c_str(), nullptr, 10);
    m_errorLevel = int(std::clamp<long long>(code, INT32_MIN, INT32_MAX));
}

// Looks the first word up with FindProgram and runs what it finds with the remaining words; the
// exit code becomes the error level.
void Interpreter::RunExternal(std::u16string_view command, int outFd, int errorFd, Console& err)
{
    const std::vector<std::u16string> words = SplitWords(command);
    const std::u16string name = words.empty() ? std::u16string() : words.front();
    std::u16string passedOver;
    std::optional<std::string> path = FindProgram(name, &passedOver);
    // Written whether or not a program was found, and before it runs, so the notice precedes the
    // program's output.
    err.Write(passedOver);
    std::optional<int> exitCode;
    if (path) {
        std::vector<std::u16string> arguments = words;
        arguments.front() = win32::FromFileName(*path);
        // A descriptor that the line did not redirect is passed as -1. The program sees the path
        // that was found as its own name, not the word that was typed.
        exitCode = RunProgram(*path, arguments, outFd != m_outFd ? outFd : -1, errorFd != m_errorFd ? errorFd : -1);
    }
    // A name that was not found and a program that yielded no exit code end in the same message
    // and level.
    if (!exitCode) {
        err.Write(NotRecognizedMessage(name));
        m_errorLevel = NotRecognizedErrorLevel;
        return;
    }
    m_errorLevel = *exitCode;
}

}
