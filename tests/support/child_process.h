#pragma once
// Runs a step of a test in a child process and brings back the text it returns, for what the
// test's own process must not do: become another user (root passes every permission check,
// so only somebody else sees a folder as others do), or change its environment.

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The text that step returns in the child. Where the child does not bring one back (the step
// threw, or the child ended otherwise), a text in parentheses that says so.
inline std::string RunInChildProcess(const std::function<std::string()>& step)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return "(no pipe for the child)";
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return "(no child process)";
    }
    if (child == 0) {
        close(ends[0]);
        std::string answer;
        try {
            answer = step();
        } catch (...) {
            _exit(4);
        }
        for (size_t done = 0; done < answer.size();) {
            const ssize_t written = write(ends[1], answer.data() + done, answer.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                _exit(3);
            done += size_t(written);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        answer.append(buffer, size_t(got));
    }
    close(ends[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child failed with status " + std::to_string(status) + ")";
    return answer;
}
