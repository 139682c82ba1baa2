#pragma once
// What a long run of commands could leave behind in the process, counted: open file
// descriptors, child processes (the process is made a subreaper first, so that descendants
// whose parent ended come back to it and are counted too), threads, temporary files (a private,
// empty /tmp is mounted for the test process where it may), framework and graphics objects,
// and resident memory.

#include "vcl/TObject.h"
#include "vcl/testing.h"
#include "win32/qt.h"
#include "win32/testing.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace soak {

// A new mount namespace can only be entered while the process has one thread, so this runs
// before main, when nothing has started a thread yet.
inline std::string MakeTmpPrivate()
{
    // A private /tmp would hide the build itself, and the programs beside the test, when the
    // tree was checked out under /tmp.
    std::error_code ignored;
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    const std::string current = std::filesystem::current_path(ignored).string();
    for (const std::string& path : { executable, current }) {
        if (path == "/tmp" || path.starts_with("/tmp/"))
            return "the test runs from " + path + ", inside /tmp";
    }
    // In a chroot, a mount namespace of its own makes /proc/self/exe name the executable from
    // outside the chroot, and the programs beside the test could no longer be found: a child
    // tries it first.
    const pid_t trial = fork();
    if (trial == 0) {
        std::error_code error;
        const bool found = unshare(CLONE_NEWNS) == 0
            && std::filesystem::exists(std::filesystem::read_symlink("/proc/self/exe", error), error);
        _exit(found ? 0 : 1);
    }
    int trialStatus = 0;
    if (trial < 0 || waitpid(trial, &trialStatus, 0) != trial || !WIFEXITED(trialStatus) || WEXITSTATUS(trialStatus) != 0)
        return "a mount namespace of its own would hide the test's own executable (a chroot?)";
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("no mount namespace of its own: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=1777") != 0)
        return std::string("no private /tmp: ") + std::strerror(errno);
    setenv("TMPDIR", "/tmp", 1);
    return {};
}

// Empty when /tmp is the test's own; otherwise why not.
inline const std::string tmpNotPrivate = MakeTmpPrivate();
inline const bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;

inline long CountEntries(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto entries = std::filesystem::directory_iterator(folder, error);
    return error ? -1 : long(std::distance(entries, std::filesystem::directory_iterator()));
}

inline long StatusField(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":"))
            return std::stol(line.substr(name.size() + 1));
    }
    return -1;
}

inline long CountChildren()
{
    long children = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (std::string pid; list >> pid;)
            ++children;
    }
    return children;
}

inline std::set<std::string> TmpEntries()
{
    std::set<std::string> entries;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/tmp",
             std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        entries.insert(it->path().string());
    return entries;
}

struct Leftovers {
    long fileDescriptors { 0 };
    long childProcesses { 0 };
    long threads { 0 };
    std::set<std::string> tmpEntries;
    long frameworkObjects { 0 };
    long gdiObjects { 0 };
    long deviceContexts { 0 };
    long enhMetafiles { 0 };
    long residentKiB { 0 };

    // Resident memory is read first, before anything here allocates; /tmp is walked only
    // where it is the test's own (a shared one may hold thousands of entries of others, and
    // their names, still held from the count before, would show as growth).
    static Leftovers Count()
    {
        Leftovers counted;
        counted.residentKiB = StatusField("VmRSS");
        counted.fileDescriptors = CountEntries("/proc/self/fd");
        counted.childProcesses = CountChildren();
        counted.threads = StatusField("Threads");
        if (tmpNotPrivate.empty())
            counted.tmpEntries = TmpEntries();
        counted.frameworkObjects = vcl::testing::LiveObjects();
        counted.gdiObjects = win32::testing::LiveGdiObjects();
        counted.deviceContexts = win32::testing::LiveDeviceContexts();
        counted.enhMetafiles = win32::testing::LiveEnhMetafiles();
        return counted;
    }
};

inline std::string Listed(const std::set<std::string>& names)
{
    std::ostringstream out;
    for (const std::string& name : names)
        out << "\n  " << name;
    return out.str();
}

// Resident memory may grow by at most the slack: a leak that the object counts cannot see
// (a buffer, a cache without bound) grows with the number of commands and shows beyond it.
// Under AddressSanitizer freed memory is kept in quarantine on purpose, so resident memory says
// nothing there; LeakSanitizer checks the same at exit instead.
inline void ExpectNothingLeftBehind(const Leftovers& before, const Leftovers& after, [[maybe_unused]] long residentSlackKiB)
{
    EXPECT_EQ(after.fileDescriptors, before.fileDescriptors) << "open file descriptors";
    EXPECT_TRUE(subreaper) << "the process could not become a subreaper; orphaned descendants go uncounted";
    EXPECT_EQ(after.childProcesses, 0) << "child processes, running or not reaped";
    EXPECT_EQ(after.threads, before.threads) << "threads";
    if (tmpNotPrivate.empty()) {
        std::set<std::string> added;
        for (const std::string& entry : after.tmpEntries) {
            if (!before.tmpEntries.contains(entry))
                added.insert(entry);
        }
        EXPECT_TRUE(added.empty()) << "entries added to /tmp:" << Listed(added);
    } else {
        std::cout << "[  SKIPPED ] temporary files in /tmp are not counted: " << tmpNotPrivate << "\n";
    }
    EXPECT_EQ(after.frameworkObjects, before.frameworkObjects) << "framework objects";
    EXPECT_EQ(after.gdiObjects, before.gdiObjects) << "GDI objects";
    EXPECT_EQ(after.deviceContexts, before.deviceContexts) << "device contexts";
    EXPECT_EQ(after.enhMetafiles, before.enhMetafiles) << "enhanced metafiles";
#if defined(SOAK_UNDER_ADDRESS_SANITIZER)
    std::cout << "[  SKIPPED ] resident memory under AddressSanitizer (" << before.residentKiB << " KiB, then "
              << after.residentKiB << " KiB); LeakSanitizer checks leaks at exit\n";
#else
    EXPECT_LE(after.residentKiB - before.residentKiB, residentSlackKiB)
        << "resident memory grew from " << before.residentKiB << " KiB to " << after.residentKiB << " KiB";
#endif
}

}
