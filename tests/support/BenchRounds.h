#pragma once

#include "tests/support/BenchTiming.h"
#include "tests/support/Shell.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// The rounds of a benchmark whose sides differ in how many cores they use: each run's wall-clock seconds and
// CPU seconds, so that a report can say, beside the minimum and the median, how many cores each side kept
// busy.
namespace TestSupport {

struct SideRun {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMB = 0; // 0 when not measured
    bool ok = true;

    double Cores() const { return seconds > 0 ? cpuSeconds / seconds : 0; }
};

// User and system seconds of every thread of this process and of the child processes it has waited for
// (with theirs, when they waited for their own).
inline double CpuSeconds(const rusage& usage) {
    double total = 0;
    for (const timeval& time : {usage.ru_utime, usage.ru_stime})
        total += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    return total;
}

inline double CpuSecondsSoFar() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += CpuSeconds(usage);
    }
    return total;
}

// `work` run here; a child process it starts counts when it waits for it. false from `work` marks a failure.
inline SideRun MeasureSide(const std::function<bool()>& work) {
    SideRun run;
    const double cpuBefore = CpuSecondsSoFar();
    run.seconds = Seconds([&] { run.ok = work(); });
    run.cpuSeconds = CpuSecondsSoFar() - cpuBefore;
    return run;
}

// `work` run in a child process of its own, so that its CPU seconds and its peak resident memory are its
// own; false from `work` (its exit status) marks a failure.
inline SideRun MeasureSideInChild(const std::function<bool()>& work) {
    SideRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        run.ok = false;
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = CpuSeconds(usage);
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A compressor in the way of gzip ("gzip -6", "pigz -6") from `input` to `output`, which is then synced to
// the disk (`sync`, an fsync), as the program syncs what it writes.
inline bool CompressWithTool(const std::string& tool, const std::string& input, const std::string& output) {
    const std::string target = ShellQuote(output);
    return std::system((tool + " -c " + ShellQuote(input) + " > " + target + " && sync " + target).c_str()) ==
           0;
}

class SideRuns {
public:
    void Add(const std::string& side, const SideRun& run) {
        runs[side].push_back(run);
        failed = failed || !run.ok;
    }
    bool Failed() const { return failed; }
    double MinSeconds(const std::string& side) const { return Sorted(side).front().seconds; }
    double MedianSeconds(const std::string& side) const { return MedianRun(side).seconds; }
    // Per side: "<side>_min_s", "<side>_median_s", "<side>_cores" (CPU over wall seconds of the median run)
    // and, when measured, "<side>_peak_MB" of the median run.
    std::map<std::string, double> Counters() const {
        std::map<std::string, double> counters;
        for (const auto& [side, sideRuns] : runs) {
            const SideRun median = MedianRun(side);
            counters[side + "_min_s"] = MinSeconds(side);
            counters[side + "_median_s"] = median.seconds;
            counters[side + "_cores"] = median.Cores();
            if (median.peakMB > 0)
                counters[side + "_peak_MB"] = median.peakMB;
        }
        return counters;
    }

private:
    std::vector<SideRun> Sorted(const std::string& side) const {
        std::vector<SideRun> sorted = runs.at(side);
        std::sort(sorted.begin(), sorted.end(),
                  [](const SideRun& a, const SideRun& b) { return a.seconds < b.seconds; });
        return sorted;
    }
    // The upper middle one of an even count: a run that happened, not a mean of two.
    SideRun MedianRun(const std::string& side) const {
        const std::vector<SideRun> sorted = Sorted(side);
        return sorted[sorted.size() / 2];
    }

    std::map<std::string, std::vector<SideRun>> runs;
    bool failed = false;
};

} // namespace TestSupport
