#pragma once
// What every benchmark program of the table prints: one line per measure, its fields separated
// by tabs (measure, runs, median, range, floor, ratio, aim, verdict), which table.sh lays out.
// Figures that a program cannot measure are "-".

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

struct TableRow {
    std::string measure;
    std::string runs { "1" };
    std::string median;
    std::string range { "-" };
    std::string floor { "-" };
    std::string ratio { "-" };
    std::string aim { "-" };
    std::string verdict { "-" };
};

inline void PrintRow(const TableRow& row)
{
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", row.measure.c_str(), row.runs.c_str(), row.median.c_str(),
        row.range.c_str(), row.floor.c_str(), row.ratio.c_str(), row.aim.c_str(), row.verdict.c_str());
    std::fflush(stdout);
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline std::string Format(double value, const char* unit, int decimals = 2)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s%s", decimals, value, *unit ? " " : "", unit);
    return text;
}

inline std::string FormatRange(const std::vector<double>& values, const char* unit, int decimals = 2)
{
    if (values.empty())
        return "-";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return Format(*low, "", decimals) + " – " + Format(*high, unit, decimals);
}

inline std::string FormatRatio(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f×", ratio);
    return text;
}

inline const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// A row of timings in milliseconds: the median and the range over the runs.
inline TableRow TimingRow(std::string measure, const std::vector<double>& milliseconds)
{
    TableRow row;
    row.measure = std::move(measure);
    row.runs = std::to_string(milliseconds.size());
    row.median = Format(Median(milliseconds), "ms");
    row.range = FormatRange(milliseconds, "ms");
    return row;
}

// The same, with the floor's median and the ratio of the two medians.
inline TableRow TimingRowAgainst(std::string measure, const std::vector<double>& milliseconds,
    const std::vector<double>& floorMilliseconds)
{
    TableRow row = TimingRow(std::move(measure), milliseconds);
    row.floor = Format(Median(floorMilliseconds), "ms");
    row.ratio = FormatRatio(Median(milliseconds) / Median(floorMilliseconds));
    return row;
}
