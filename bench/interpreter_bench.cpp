// The interpreter as a script meets it: its start for an empty script against dash's for an
// empty shell script, and DIR of 1,000, 10,000 and 100,000 entries against "ls -l" of the same
// folder, in C.UTF-8, ja_JP.UTF-8 and a Shift-JIS locale. Wall time from posix_spawn to the
// end (waitpid), the output going to a file as a script's listing does; the two commands take
// turns. Prints rows for table.sh (table_row.h).
//
//   interpreter_bench BATCHCMD SCRATCH_FOLDER
//
// The folders of entries are made under SCRATCH_FOLDER and removed at the end.
#include "stamp.h"
#include "table_row.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int startRuns = 200;
constexpr int dirRuns[] = { 41, 21, 7 };
constexpr int dirEntries[] = { 1000, 10000, 100000 };

// Runs the command in the folder with only the locale (and PATH) in its environment; its
// output goes to the file. Milliseconds from the spawn to its end.
double Run(const std::vector<std::string>& command, const fs::path& folder, const std::string& locale,
    const fs::path& output)
{
    std::vector<std::string> environment { "PATH=/usr/bin:/bin", "LC_ALL=" + locale };
    std::vector<char*> argv;
    std::vector<std::string> arguments = command;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::int64_t started = MonotonicNanoseconds();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + command.front());
    int status = 0;
    waitpid(pid, &status, 0);
    const std::int64_t ended = MonotonicNanoseconds();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command.front() + " failed in " + folder.string());
    return double(ended - started) / 1e6;
}

void MakeEntries(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "entry_%06d.txt", i);
        const int fd = open((folder / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, i % 5000) != 0)
            throw std::runtime_error("cannot make the entries in " + folder.string());
        close(fd);
    }
}

bool LocaleExists(const std::string& name)
{
    locale_t probe = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(nullptr));
    if (probe)
        freelocale(probe);
    return probe != nullptr;
}

// The medians of the two commands run in turns, after one run of each to warm up.
std::pair<std::vector<double>, std::vector<double>> Interleaved(int runs, const std::vector<std::string>& ours,
    const std::vector<std::string>& theirs, const fs::path& folder, const std::string& locale, const fs::path& output)
{
    std::vector<double> a;
    std::vector<double> b;
    Run(ours, folder, locale, output);
    Run(theirs, folder, locale, output);
    for (int run = 0; run < runs; ++run) {
        a.push_back(Run(ours, folder, locale, output));
        b.push_back(Run(theirs, folder, locale, output));
    }
    return { a, b };
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: interpreter_bench BATCHCMD SCRATCH_FOLDER\n");
        return 2;
    }
    const std::string batchcmd = argv[1];
    const fs::path scratch = argv[2];
    try {
        fs::create_directories(scratch);
        const fs::path output = scratch / "output";
        const fs::path emptyScript = scratch / "empty.BAT";
        const fs::path emptyShell = scratch / "empty.sh";
        std::ofstream(emptyScript.string());
        std::ofstream(emptyShell.string());
        const auto [ours, dash] = Interleaved(startRuns, { batchcmd, emptyScript.string() },
            { "/bin/dash", emptyShell.string() }, scratch, "C.UTF-8", output);
        TableRow start = TimingRowAgainst("Interpreter start, empty script (floor: dash, empty script)", ours, dash);
        start.aim = "≤ 1.50× floor";
        start.verdict = Verdict(Median(ours) / Median(dash) <= 1.5);
        PrintRow(start);

        const fs::path listScript = scratch / "list.BAT";
        std::ofstream(listScript.string()) << "DIR\r\n";
        for (std::size_t size = 0; size < std::size(dirEntries); ++size) {
            const fs::path folder = scratch / ("entries-" + std::to_string(dirEntries[size]));
            MakeEntries(folder, dirEntries[size]);
            for (const char* locale : { "C.UTF-8", "ja_JP.UTF-8", "ja_JP.SJIS" }) {
                char label[160];
                std::snprintf(label, sizeof label, "DIR of %d entries, %s (floor: ls -l in the same folder)",
                    dirEntries[size], locale);
                if (!LocaleExists(locale)) {
                    TableRow missing;
                    missing.measure = label;
                    missing.runs = "0";
                    missing.median = "locale not generated";
                    PrintRow(missing);
                    continue;
                }
                const auto [listing, ls] = Interleaved(dirRuns[size], { batchcmd, listScript.string() },
                    { "/bin/ls", "-l" }, folder, locale, output);
                TableRow row = TimingRowAgainst(label, listing, ls);
                row.aim = "≤ 1.20× floor";
                row.verdict = Verdict(Median(listing) / Median(ls) <= 1.2);
                PrintRow(row);
            }
            fs::remove_all(folder);
        }
        fs::remove_all(scratch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "interpreter_bench: %s\n", error.what());
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
        return 1;
    }
    return 0;
}
