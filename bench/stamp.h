#pragma once
// Moments that the benchmarks' helper processes leave for the benchmark that started them: one
// line "label nanoseconds" (CLOCK_MONOTONIC, the same clock in every process) appended to the
// file that BENCH_STAMPS names. Lines this short are appended whole even when processes race.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

inline std::int64_t MonotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline void AppendStamp(const char* label)
{
    const std::int64_t now = MonotonicNanoseconds();
    const char* file = std::getenv("BENCH_STAMPS");
    if (!file)
        return;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%s %lld\n", label, static_cast<long long>(now));
    [[maybe_unused]] const ssize_t written = write(fd, line, std::size_t(length));
    close(fd);
}
