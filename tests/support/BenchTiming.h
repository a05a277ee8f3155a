#pragma once

#include "tests/support/Shell.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the benchmarks measure their sides with: wall-clock seconds, and the minimum and median of the
// repetitions.
namespace TestSupport {

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds a shell command took, or nothing when it failed.
inline std::optional<double> TimeCommand(const std::string& command) {
    int exitCode = -1;
    const double took = Seconds([&] { exitCode = RunCommand(command).exitCode; });
    return exitCode == 0 ? std::optional(took) : std::nullopt;
}

// 0 for no values.
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Min(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

} // namespace TestSupport
