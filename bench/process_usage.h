#pragma once
// What this process holds, read back from the system and the C library: resident memory, heap
// in use, open descriptors and children, so that a soak can show what it leaves behind.

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

struct ProcessUsage {
    long residentKiB { 0 };
    long long heapBytes { 0 };
    int descriptors { 0 };
    int children { 0 };
};

// VmRSS of /proc/PID/status, in KiB; -1 when the process is gone.
inline long ResidentKiB(const std::string& statusFile)
{
    std::ifstream status(statusFile);
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

inline ProcessUsage CurrentUsage()
{
    ProcessUsage usage;
    usage.residentKiB = ResidentKiB("/proc/self/status");
    const struct mallinfo2 heap = mallinfo2();
    usage.heapBytes = static_cast<long long>(heap.uordblks + heap.hblkhd);
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++usage.descriptors;
    // The directory_iterator's own descriptor was open while counting.
    --usage.descriptors;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        int pid = 0;
        while (list >> pid)
            ++usage.children;
    }
    return usage;
}
