#include "cmd/Console.h"
#include "cmd/Interpreter.h"
#include "win32/error.h"
#include "win32/filename.h"
#include "win32/startup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The whole script is read at start: it may delete itself ("DEL %0") before its last line.
bool ReadScript(const char* path, std::string& bytes, int& error)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        error = EISDIR;
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            close(fd);
            return false;
        }
        if (count == 0)
            break;
        bytes.append(buffer, size_t(count));
    }
    close(fd);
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
    try {
        std::string script;
        int error = 0;
        if (!ReadScript(argv[1], script, error)) {
            err.Write(u"バッチ ファイル \"" + win32::FromFileName(argv[1]) + u"\" を開けません。"
                + win32::SystemErrorMessage(win32::ErrorFromErrno(error)));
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
