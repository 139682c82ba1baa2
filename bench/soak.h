/*
 * Each snapshot is a plain value that CurrentHoldings takes from the running process, and
 * PrintSoakRows turns three of them into three table rows. Callers warm up first, so that one-time
 * allocations fall before the first snapshot, and pass the snapshots in the order taken, since
 * growth is a later figure minus an earlier one.
 */
#pragma once
// What a soak compares: what the process holds before, halfway and after a long run of the same
// command, and the rows that say whether anything grew.

#include "process_usage.h"
#include "table_row.h"

#include "vcl/TObject.h"
#include "vcl/testing.h"
#include "win32/qt.h"
#include "win32/testing.h"

#include <cstdio>
#include <string>

struct Holdings {
    ProcessUsage usage;
    long objects { 0 };
    long gdiObjects { 0 };
};

inline Holdings CurrentHoldings()
{
    // The values fill Holdings by position, so their order must match its fields.
    return { CurrentUsage(), vcl::testing::LiveObjects(), win32::testing::LiveGdiObjects() };
}

inline std::string Signed(long long value)
{
    // The plus flag gives zero a sign too, so no growth reads "+0", as the aims are written.
    char text[32];
    std::snprintf(text, sizeof text, "%+lld", value);
    return text;
}

inline void PrintSoakRows(const std::string& soak, const Holdings& before, const Holdings& middle, const Holdings& after)
{
    TableRow resident;
    resident.measure = soak + ": resident memory (VmRSS) growth; before → halfway → after";
    // The median column carries the growth over the whole soak, not a median.
    resident.median = Signed(after.usage.residentKiB - before.usage.residentKiB) + " KiB";
    resident.range = std::to_string(before.usage.residentKiB) + " → " + std::to_string(middle.usage.residentKiB) + " → "
        + std::to_string(after.usage.residentKiB) + " KiB";
    resident.aim = "no growth in the second half";
    // Judged from halfway on: 50000 → 50400 → 50400 shows +400 KiB and is still met.
    resident.verdict = Verdict(after.usage.residentKiB <= middle.usage.residentKiB);
    PrintRow(resident);

    TableRow heap;
    heap.measure = "… heap in use (mallinfo2, allocator caches off) growth; before → halfway → after";
    heap.median = Signed(after.usage.heapBytes - before.usage.heapBytes) + " B";
    heap.range = std::to_string(before.usage.heapBytes) + " → " + std::to_string(middle.usage.heapBytes) + " → "
        + std::to_string(after.usage.heapBytes) + " B";
    heap.aim = "+0 B";
    // Judged from the start, so growth in either half counts, while a smaller heap passes.
    heap.verdict = Verdict(after.usage.heapBytes <= before.usage.heapBytes);
    PrintRow(heap);

    TableRow left;
    left.measure = "… growth of framework objects / GDI objects / descriptors / child processes";
    left.median = Signed(after.objects - before.objects) + " / " + Signed(after.gdiObjects - before.gdiObjects) + " / "
        + Signed(after.usage.descriptors - before.usage.descriptors) + " / "
        + Signed(after.usage.children - before.usage.children);
    left.range = std::to_string(after.objects) + " / " + std::to_string(after.gdiObjects) + " / "
        + std::to_string(after.usage.descriptors) + " / " + std::to_string(after.usage.children) + " after";
    left.aim = "+0 / +0 / +0 / +0";
    // Counts must match exactly: 12 objects before and 11 after gives -1 and MISSED.
    left.verdict = Verdict(after.objects == before.objects && after.gdiObjects == before.gdiObjects
        && after.usage.descriptors == before.usage.descriptors && after.usage.children == before.usage.children);
    PrintRow(left);
}
