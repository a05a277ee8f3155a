// Scanning a 1 GiB UKOOA P1/90 line to its end (headers, first records, then the last 10,000,000 bytes) as
// a plain file and as the one entry of a zip archive written by Info-ZIP's `zip`, against `tail -c 10000000
// | wc -l` of the same file (and `unzip -p | tail -c 10000000 | wc -l` of the archive, which has to inflate
// everything before the last part just as the scan does) in the same run, five rounds each. Counters: the
// minimum and the median seconds of each, the ratio of the medians, and how far this process's resident
// memory rose during a scan (the peak, reset before each scan), which must stay flat whatever the file's
// size.
#include "survey/P1File.h"
#include "tests/support/BenchTiming.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::Median;
using TestSupport::Seconds;

constexpr int64_t DataBytes = int64_t{1} << 30;
constexpr int64_t TailBytes = 10'000'000;
constexpr int Rounds = 5;

// A field of /proc/self/status in KiB ("VmRSS:", or "VmHWM:" for the peak).
int64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    int64_t value = 0;
    while (status >> name) {
        if (name == field && status >> value)
            return value;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// The point number of the file's last source record, read here without the program's code.
int LastSourcePoint(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(-TailBytes, std::ios::end);
    std::string line;
    int point = 0;
    while (std::getline(in, line))
        if (line.size() >= 25 && line[0] == 'S')
            point = std::stoi(line.substr(19, 6));
    return point;
}

struct Side {
    std::vector<double> ours;
    std::vector<double> tool;
    double rssGrowthMiB = 0;
    bool failed = false;
};

void Measure(Side& side, const std::string& path, const std::string& toolCommand, int expectedLastPoint) {
    for (int round = 0; round < Rounds; ++round) {
        side.tool.push_back(Seconds(
            [&] { side.failed = TestSupport::RunCommand(toolCommand).exitCode != 0 || side.failed; }));
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak from the present size
        const int64_t before = StatusKiB("VmRSS:");
        side.ours.push_back(Seconds([&] {
            const std::unique_ptr<Domain::P1File> reader = Domain::P1File::Create(path, true, -1);
            side.failed = !reader || !reader->ScanFile() ||
                          reader->GetDetails().lastPointNumber != expectedLastPoint || side.failed;
        }));
        side.rssGrowthMiB =
            std::max(side.rssGrowthMiB, static_cast<double>(StatusKiB("VmHWM:") - before) / 1024);
    }
}

void Report(benchmark::State& state, const std::string& prefix, const Side& side) {
    state.counters[prefix + "ours_min_s"] = *std::min_element(side.ours.begin(), side.ours.end());
    state.counters[prefix + "ours_median_s"] = Median(side.ours);
    state.counters[prefix + "tool_min_s"] = *std::min_element(side.tool.begin(), side.tool.end());
    state.counters[prefix + "tool_median_s"] = Median(side.tool);
    state.counters[prefix + "ratio"] = Median(side.ours) / Median(side.tool);
    state.counters[prefix + "rss_growth_MiB"] = side.rssGrowthMiB;
}

void BM_ScanToEndAgainstTail(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("survey.p190");
    const std::string archive = folder.File("survey.zip");
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = DataBytes;
    const bool written = TestSupport::WriteP190Survey(input, options) &&
                         TestSupport::RunCommand("zip -q -j " + TestSupport::ShellQuote(archive) + " " +
                                                 TestSupport::ShellQuote(input))
                                 .exitCode == 0;
    const int lastPoint = LastSourcePoint(input);
    const std::string tail = " | tail -c " + std::to_string(TailBytes) + " | wc -l > /dev/null";
    const std::string plainTool = "tail -c " + std::to_string(TailBytes) + " " +
                                  TestSupport::ShellQuote(input) + " | wc -l > /dev/null";

    Side plain, zipped;
    for (auto _ : state) {
        Measure(plain, input, plainTool, lastPoint);
        Measure(zipped, archive, "unzip -p " + TestSupport::ShellQuote(archive) + tail, lastPoint);
    }
    if (!written || lastPoint == 0 || plain.failed || zipped.failed)
        state.SkipWithError("generating or scanning failed");
    Report(state, "plain_", plain);
    Report(state, "zip_", zipped);
}
BENCHMARK(BM_ScanToEndAgainstTail)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
