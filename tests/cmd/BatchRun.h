#pragma once
// Runs the real interpreter on a script in a scratch folder, with a time limit, for the tests
// of tests/cmd.

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale.h>
#include <string>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace batchtest {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode { -1 };
    bool timedOut { false };
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the system has the locale, so that a test of it can run.
inline bool LocaleInstalled(const char* name)
{
    locale_t probe = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
    if (probe)
        freelocale(probe);
    return probe != locale_t(nullptr);
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void WriteProgram(const fs::path& path, const std::string& body)
{
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Runs the program argv[0] with exactly that environment in the directory, with its standard
// input from inPath and its outputs into outPath and errPath, and ends it after the time limit.
// inChild runs in the child before the program starts (false: it does not start).
inline RunResult RunProgram(std::vector<std::string> argvText, std::vector<std::string> envText, const fs::path& directory,
    const fs::path& inPath, const fs::path& outPath, const fs::path& errPath, std::chrono::seconds limit,
    const std::function<bool()>& inChild = {})
{
    std::vector<char*> argv;
    for (std::string& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open(inPath.c_str(), O_RDONLY);
        if (in < 0 || out < 0 || err < 0 || (inChild && !inChild()) || chdir(directory.c_str()) != 0)
            _exit(125);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(126);
    }
    RunResult result;
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    // The end is waited for on the child's pidfd, up to the time limit.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0u));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (pollfd ended { pidfd, POLLIN, 0 }; pidfd >= 0;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int polled = poll(&ended, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (polled > 0 || (polled < 0 && errno != EINTR))
            break;
        if (polled == 0) {
            kill(pid, SIGKILL);
            result.timedOut = true;
            break;
        }
    }
    EXPECT_GE(pidfd, 0) << "no pidfd for the interpreter: " << std::strerror(errno);
    if (pidfd >= 0)
        close(pidfd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    EXPECT_FALSE(result.timedOut) << "batchcmd did not end within " << limit.count() << " s";
    EXPECT_FALSE(WIFSIGNALED(status)) << "batchcmd ended by signal " << WTERMSIG(status);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

// A scratch folder: work/ is the current directory, bin/ is on PATH.
class ScratchFolder : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(work);
        fs::create_directories(bin);
    }

    // Runs batchcmd with argv {batchcmd, script, arguments...} in work/, input on its standard
    // input.
    RunResult Run(const std::string& script, const std::vector<std::string>& arguments = {},
        const std::string& locale = "C.UTF-8", const std::vector<std::string>& environment = {},
        std::chrono::seconds limit = std::chrono::seconds(20), const std::string& input = {})
    {
        const fs::path inPath = root / "stdin.txt";
        WriteFile(inPath, input);
        const fs::path outPath = root / "stdout.txt";
        const fs::path errPath = root / "stderr.txt";
        std::vector<std::string> argvText { TEST_BIN_DIR "/batchcmd", script };
        argvText.insert(argvText.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envText { "PATH=" + bin.string() + ":/usr/bin:/bin", "LC_ALL=" + locale };
        envText.insert(envText.end(), environment.begin(), environment.end());
        return RunProgram(argvText, envText, work, inPath, outPath, errPath, limit);
    }

    ScratchDir scratch { {}, "batchcmd" };
    const fs::path root { scratch.Path() };
    const fs::path work { root / "work" };
    const fs::path bin { root / "bin" };
};

}
