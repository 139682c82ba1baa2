#include "cmd/Console.h"
#include "cmd/Interpreter.h"
#include "cmd/Trust.h"
#include "win32/error.h"
#include "win32/filename.h"
#include "win32/startup.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// How deep scripts may start the interpreter within one another: a script that starts itself
// stops here with a message instead of filling the process table.
constexpr int MaxNesting = 32;
constexpr char NestingVariable[] = "BATCHCMD_NESTING";

// The whole script is read at start: it may delete itself ("DEL %0") before its last line. It
// is opened without blocking, and read only when it is a plain file, so that a FIFO or a
// device in its place cannot hold the interpreter. The answer is the message of a failure.
std::optional<std::u16string> ReadScript(const char* path, std::string& bytes)
{
    const auto cannotOpen = [path](const std::u16string& why) {
        return u"バッチ ファイル \"" + win32::FromFileName(path) + u"\" を開けません。" + why;
    };
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return cannotOpen(win32::SystemErrorMessage(win32::ErrorFromErrno(errno)));
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool directory = S_ISDIR(status.st_mode);
        close(fd);
        return cannotOpen(directory ? win32::SystemErrorMessage(ERROR_ACCESS_DENIED)
                                    : std::u16string(u"通常のファイルではありません (FIFO やデバイスなど)。\r\n"));
    }
    // What another user can change is theirs to rewrite while it runs with this user's rights.
    if (const std::u16string distrust = cmd::DistrustScript(fd, status); !distrust.empty()) {
        close(fd);
        return u"バッチ ファイル \"" + win32::FromFileName(path) + u"\" を実行しません。ほかのユーザーが変更できます: " + distrust
            + u"。\r\n";
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            close(fd);
            return cannotOpen(win32::SystemErrorMessage(win32::ErrorFromErrno(error)));
        }
        if (count == 0)
            break;
        bytes.append(buffer, size_t(count));
    }
    close(fd);
    return std::nullopt;
}

// The nesting of this interpreter among the ones that started it, counted up for the programs
// it starts; false when it is too deep to run.
bool EnterNesting()
{
    const char* outer = std::getenv(NestingVariable);
    const long depth = outer ? std::strtol(outer, nullptr, 10) : 0;
    if (depth < 0 || depth >= MaxNesting)
        return false;
    setenv(NestingVariable, std::to_string(depth + 1).c_str(), 1);
    return true;
}

}

int main(int argc, char** argv)
{
    // A show request was meant for this interpreter, whose console is hidden; the programs it
    // starts appear normally.
    win32::TakeStartupShowWindow();
    // Writes to a closed output fail instead of ending the script; the exit codes of started
    // programs must reach waitpid even if the starting process ignored SIGCHLD.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGCHLD, SIG_DFL);

    constexpr char16_t usage[] = u"使い方: batchcmd バッチ ファイル [引数1 ... 引数9]\r\n"
                                 u"バッチ ファイルを 1 行ずつ実行し、最後のエラー レベルで終了します。\r\n"
                                 u"\"--help\" という名前のバッチ ファイルは \"./--help\" と指定します。\r\n";
    cmd::Console err(2);
    if (argc < 2) {
        err.Write(usage);
        return 1;
    }
    if (std::string_view(argv[1]) == "--help") {
        cmd::Console out(1);
        out.Write(usage);
        return 0;
    }
    if (!EnterNesting()) {
        err.Write(u"バッチ ファイル \"" + win32::FromFileName(argv[1]) + u"\" を実行しません。バッチ ファイルの入れ子が "
            + win32::FromFileName(std::to_string(MaxNesting)) + u" 段の上限を超えます。\r\n");
        return 1;
    }
    try {
        std::string script;
        if (const std::optional<std::u16string> failure = ReadScript(argv[1], script)) {
            err.Write(*failure);
            return 1;
        }
        std::vector<std::u16string> parameters;
        for (int i = 1; i < argc && i <= 10; ++i)
            parameters.push_back(win32::FromFileName(argv[i]));
        cmd::Interpreter interpreter(std::move(parameters));
        return interpreter.RunScript(script);
    } catch (const std::bad_alloc&) {
        err.Write(win32::SystemErrorMessage(ERROR_NOT_ENOUGH_MEMORY));
        return 1;
    }
}
