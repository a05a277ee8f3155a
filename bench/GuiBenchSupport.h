#pragma once

#include "gui/Application.h"
#include "tests/support/BenchTiming.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

// What the desktop benchmarks share: the application object on the offscreen platform, figures over the
// repetitions, and the process's memory.
namespace GuiBench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

using TestSupport::Median;
using TestSupport::Min;

// Sets name_min and name_median.
inline void Report(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
    state.counters[name + "_min"] = Min(values);
    state.counters[name + "_median"] = Median(values);
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
inline double StatusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    double kib = 0;
    while (status >> key) {
        if (key == field + ":") {
            status >> kib;
            return kib / 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// Starts a new peak for VmHWM.
inline void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The benchmarks' main: the widgets need an application object, on the offscreen platform unless told
// otherwise.
inline int Main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Gui::Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace GuiBench
