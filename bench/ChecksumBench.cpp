// The checksum file of a 1 GiB survey file, side by side with `openssl dgst -sha256` and `sha256sum` on the
// same file in the same run. Every uploaded data file gets one, so this bounds how long an upload waits
// before its checksum goes out. The file is read from the page cache by all three.
#include "utils/FileChecksums.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t FileSize = std::int64_t{1} << 30;
constexpr size_t FillBlock = 1 << 20;

// A temporary folder holding one file of FileSize pseudo-random bytes.
class DataFile {
public:
    DataFile() {
        std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("Unable to create a temporary folder");
        folder = pattern;
        Fill((folder / "LINE_0001.p190").string());
    }
    ~DataFile() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    std::string Path() const { return (folder / "LINE_0001.p190").string(); }

private:
    static void Fill(const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("Unable to create " + path);
        std::vector<std::uint64_t> block(FillBlock / sizeof(std::uint64_t));
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (std::int64_t written = 0; written < FileSize; written += FillBlock) {
            for (auto& word : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                word = state;
            }
            if (write(fd, block.data(), FillBlock) != static_cast<ssize_t>(FillBlock)) {
                close(fd);
                throw std::runtime_error("Unable to write " + path);
            }
        }
        close(fd);
    }

    fs::path folder;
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
