// The checksum file of a 1 GiB survey file, side by side with `openssl dgst -sha256` and `sha256sum` on the
// same file in the same run. Every uploaded data file gets one, so this bounds how long an upload waits
// before its checksum goes out. The file is read from the page cache by all three.
#include "tests/support/TempDir.h"
#include "utils/FileChecksums.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t FileSize = std::int64_t{1} << 30;

// A temporary folder holding one file of FileSize pseudo-random bytes.
class DataFile {
public:
    DataFile() { TestSupport::WriteNoiseFile(Path(), FileSize); }

    std::string Path() const { return folder.File("LINE_0001.p190"); }

private:
    TestSupport::TempDir folder;
};

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double RunTool(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
    return Seconds(start);
}

void BM_ChecksumFileAgainstTools(benchmark::State& state) {
    const DataFile data;
    const std::string openssl = "openssl dgst -sha256 '" + data.Path() + "' > /dev/null";
    const std::string sha256sum = "sha256sum '" + data.Path() + "' > /dev/null";
    // Brings the file into the page cache, so that no one pays for the first read from disk.
    RunTool(sha256sum);
    double ours = 0;
    double opensslTime = 0;
    double sha256sumTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string name = Utils::WriteChecksumFile(data.Path());
        const double checksum = Seconds(start);
        benchmark::DoNotOptimize(name.data());
        opensslTime += RunTool(openssl);
        sha256sumTime += RunTool(sha256sum);
        ours += checksum;
        state.SetIterationTime(checksum);
    }
    const double runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileSize);
    state.counters["ours_ms"] = ours * 1000 / runs;
    state.counters["openssl_ms"] = opensslTime * 1000 / runs;
    state.counters["sha256sum_ms"] = sha256sumTime * 1000 / runs;
    state.counters["ratio_openssl"] = ours / opensslTime;
    state.counters["ratio_sha256sum"] = ours / sha256sumTime;
}
BENCHMARK(BM_ChecksumFileAgainstTools)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
