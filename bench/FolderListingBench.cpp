// Listing one large survey folder with a mask, side by side with find(1) on the same folder in the same run.
// The auto-processor lists every survey folder on each cycle, so this bounds how large a folder may grow.
#include "tests/support/TempDir.h"
#include "utils/FileUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FileCount = 100'000;

// A temporary folder of FileCount empty files: data files with the extension in either case, and, when
// asked, a checksum file beside each data file that the mask must pass over.
class SurveyFolder {
public:
    explicit SurveyFolder(bool withChecksums) {
        const int dataFiles = withChecksums ? FileCount / 2 : FileCount;
        for (int i = 0; i < dataFiles; ++i) {
            const std::string name = "L" + std::to_string(100000 + i) + (i % 2 ? ".P190" : ".p190");
            Touch(name);
            if (withChecksums)
                Touch(name + ".cs.txt");
        }
        matches = dataFiles;
    }
    std::string Path() const { return folder.Path().string(); }
    size_t Matches() const { return matches; }

private:
    void Touch(const std::string& name) const {
        const int fd = open(folder.File(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("Unable to create " + name);
        close(fd);
    }

    TestSupport::TempDir folder;
    size_t matches = 0;
};

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Arg 0: every file matches; arg 1: half of them are checksum files that do not.
void BM_ListFolderAgainstFind(benchmark::State& state) {
    const SurveyFolder folder(state.range(0) == 1);
    const std::string find = "find '" + folder.Path() + "' -maxdepth 1 -iname '*.p190' > /dev/null";
    // Warm the directory cache for both, so neither pays for the first read from disk.
    if (Utils::GetFiles(folder.Path(), "*.p190").size() != folder.Matches() ||
        std::system(find.c_str()) != 0) {
        state.SkipWithError("the listing or find did not see the expected files");
        return;
    }
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto records = Utils::GetFiles(folder.Path(), "*.p190");
        const double listing = Seconds(start);
        benchmark::DoNotOptimize(records.data());
        const auto findStart = Clock::now();
        if (std::system(find.c_str()) != 0)
            state.SkipWithError("find failed");
        theirs += Seconds(findStart);
        ours += listing;
        state.SetIterationTime(listing);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["files"] = FileCount;
    state.counters["matches"] = static_cast<double>(folder.Matches());
    state.counters["list_ms"] = ours * 1000 / runs;
    state.counters["find_ms"] = theirs * 1000 / runs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_ListFolderAgainstFind)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
