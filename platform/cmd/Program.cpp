/*
 * Turns a command name into a path and runs it as a child process, waiting for the end. The
 * current directory and the PATH entries both go through FindIn, so one executable test and one
 * ".exe" fallback serve everywhere. Lookup and start report failure as an empty optional, which
 * keeps it apart from a program's own exit code.
 */
#include "cmd/Program.h"

#include "win32/filename.h"
#include "win32/spawn.h"
#include "win32/trust.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cmd {

namespace {

// stat follows links, so a link to an executable counts. Directories can pass the X_OK check too,
// hence the test for a regular file.
bool IsExecutableFile(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool EndsWithExe(const std::string& name)
{
    if (name.size() <= 4)
        return false;
    // Setting bit 0x20 folds ASCII capitals: 'E' (0x45) becomes 'e' (0x65).
    const std::string extension = name.substr(name.size() - 4);
    return extension[0] == '.' && (extension[1] | 0x20) == 'e' && (extension[2] | 0x20) == 'x'
        && (extension[3] | 0x20) == 'e';
}

std::optional<std::string> FindIn(const std::string& directory, const std::string& name)
{
    // An empty directory leaves the name as it is, which is how a name with "/" is tried.
    const std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + '/';
    if (IsExecutableFile(prefix + name))
        return prefix + name;
    const std::string baseName = name.substr(name.find_last_of('/') + 1);
    // Only the last part is tested: "bin/tool.exe" falls back to "bin/tool", but "bin/.exe" is not
    // cut down to "bin/".
    if (EndsWithExe(baseName)) {
        const std::string bare = prefix + name.substr(0, name.size() - 4);
        if (IsExecutableFile(bare))
            return bare;
    }
    return std::nullopt;
}

}

std::u16string NotRecognizedMessage(std::u16string_view name)
{
    return u"'" + std::u16string(name) + u"' は、内部コマンドまたは外部コマンド、\r\n"
        u"操作可能なプログラムまたはバッチ ファイルとして認識されていません。\r\n";
}

std::optional<std::string> FindProgram(std::u16string_view name, std::u16string* passedOver)
{
    const std::optional<std::string> bytes = win32::ToFileName(name);
    if (!bytes || bytes->empty() || bytes->back() == '/')
        return std::nullopt;
    if (bytes->find('/') != std::string::npos)
        return FindIn({}, *bytes);
    // A program that another user could have put into the current directory is not started
    // from there; PATH is the user's own choice.
    const std::string current = win32::ToFileName(win32::CurrentDirectory()).value_or(".");
    // The folder is judged only after a match, so passedOver is written only when a program was
    // really there.
    if (auto found = FindIn(current, *bytes)) {
        const std::u16string distrust = win32::Distrust(current, win32::FolderTrust::UserOrRoot);
        if (distrust.empty())
            return found;
        if (passedOver)
            *passedOver = u"現在のフォルダーの \"" + win32::FromFileName(*found) + u"\" は実行しません。" + distrust + u"。\r\n";
    }
    const char* path = std::getenv("PATH");
    std::string_view entries = path ? path : "";
    while (!entries.empty()) {
        const size_t colon = entries.find(':');
        const std::string directory(entries.substr(0, colon));
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        // An empty entry conventionally means the current directory, which was already dealt with
        // above under its own rule.
        if (directory.empty())
            continue;
        if (auto found = FindIn(directory, *bytes))
            return found;
    }
    return std::nullopt;
}

std::optional<int> RunProgram(const std::string& path, const std::vector<std::u16string>& arguments,
    int outFd, int errorFd)
{
    std::optional<win32::ArgumentVector> argv = win32::ArgumentVector::From(arguments);
    if (!argv)
        return std::nullopt;
    win32::SpawnSettings settings;
    if (outFd >= 0)
        settings.Redirect(outFd, 1);
    if (errorFd >= 0)
        settings.Redirect(errorFd, 2);
    // The interpreter ignores SIGPIPE for its own writes; the programs it starts get the default.
    settings.ResetSignal(SIGPIPE);
    pid_t pid = 0;
    if (settings.Spawn(path, *argv, environ, pid) != 0)
        return std::nullopt;

    int status = 0;
    // A signal handled during the wait interrupts it without ending the child, so the wait is
    // repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    // A program ended by SIGTERM (15) gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}
