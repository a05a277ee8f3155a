// Reading every line of a 1 GiB survey-like text file through a stream source, against `wc -l` on the same
// file in the same run (both from the page cache; the best of three rounds each). The counter `ratio` is our
// time over wc's, aimed at 5 at most; `rss_growth_MiB` is how far the resident memory rose while reading,
// which must stay flat (about the source's 1 MiB window).
#include "app/StreamSource.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr int64_t DataBytes = int64_t{1} << 30;
constexpr int Rounds = 3;

// Lines of 40 to 119 bytes of digits and blanks, ended with CR LF, as survey files written on Windows are.
int64_t WriteSurveyText(const std::string& path, int64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    uint32_t seed = 77;
    int64_t written = 0, lines = 0;
    while (written < bytes) {
        seed = seed * 1664525u + 1013904223u;
        std::string line = "R";
        const size_t length = 40 + (seed >> 25);
        while (line.size() < length) {
            seed = seed * 1664525u + 1013904223u;
            line += (seed >> 29) == 0 ? ' ' : static_cast<char>('0' + (seed >> 24) % 10);
        }
        line += "\r\n";
        block += line;
        written += static_cast<int64_t>(line.size());
        ++lines;
        if (block.size() >= (1u << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
    return lines;
}

int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadLineAgainstWc(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("survey.p190");
    const int64_t expectedLines = WriteSurveyText(input, DataBytes);
    const std::string wc = "wc -l '" + input + "' > /dev/null";

    double ours = std::numeric_limits<double>::max(), tool = ours;
    int64_t lines = 0, growth = 0;
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            tool = std::min(tool, Seconds([&] { failed = std::system(wc.c_str()) != 0 || failed; }));
            ours = std::min(ours, Seconds([&] {
                                const auto source = App::CreateStreamSource(input);
                                const int64_t before = ResidentBytes();
                                lines = 0;
                                size_t bytes = 0;
                                while (!source->Eof()) {
                                    bytes += source->ReadLine().size();
                                    if (++lines % (1 << 20) == 0)
                                        growth = std::max(growth, ResidentBytes() - before);
                                }
                                benchmark::DoNotOptimize(bytes);
                                failed = failed || source->HasErrors();
                            }));
        }
    }
    if (failed || lines != expectedLines)
        state.SkipWithError("reading failed");
    state.counters["ours_s"] = ours;
    state.counters["wc_s"] = tool;
    state.counters["ratio"] = ours / tool;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["rss_growth_MiB"] = static_cast<double>(growth) / (1 << 20);
}
BENCHMARK(BM_ReadLineAgainstWc)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
