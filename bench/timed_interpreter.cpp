// Sits where the process layer looks for the interpreter, beside the benchmark program: notes
// when it starts, runs the real interpreter with the same arguments, notes when that has ended,
// and ends at once with its exit code. The benchmark so sees both edges of the interpreter's
// run from inside the process that it waits for. With BENCH_LINGER_MS set it stays that many
// milliseconds longer before it ends, for a command whose wait is to outlast a slice.
#include "stamp.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

int main(int argc, char** argv)
{
    AppendStamp("interpreter-start");
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    static char interpreter[] = REAL_INTERPRETER;
    arguments[0] = interpreter;
    pid_t child = 0;
    if (posix_spawn(&child, interpreter, nullptr, nullptr, arguments.data(), environ) != 0)
        return 127;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return 127;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    AppendStamp("interpreter-end");
    if (const char* linger = std::getenv("BENCH_LINGER_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
    return code;
}
