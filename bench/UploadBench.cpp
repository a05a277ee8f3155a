// One 1 GiB file sent to the loopback FTP and SFTP servers, every side in the same run, 5 times each, the
// sides taking turns so that what the machine does in the background falls on all of them alike. Each side
// reports the minimum and the median of its wall times (seconds); the ratios are ours over the peer's, of
// the minima and of the medians (below 1 ours is faster).
//
// What each side does:
// - ours: the transfer process uploads the file on its worker thread (this thread serves its hand-overs as
//   the window would), into a remote folder it creates, over a connection it makes and closes.
// - ours_checksum: the same with the checksum file, the engine's whole upload step: the file is read ahead on
//   one thread and each block hashed on another once it has been sent, then the checksum file is written and
//   uploaded after the data.
// - curl: `curl -T` of the data file alone, one process and one connection.
// - sha256: the SHA-256 of the file alone, read from the page cache in blocks of 1 MiB and hashed on one
//   thread. The digest is one sequential pass, so it bounds an upload with its checksum (ours reads on one
//   thread and hashes on another, so it may come in a little under it): sha256/curl is how near to
//   curl -T such an upload can come on this machine, and ours_checksum/sha256 how far it falls behind its
//   hashing.
// - sha256_in_memory: the SHA-256 of as many bytes taken from one block of 1 MiB that stays in the
//   processor's cache, nothing read: the hashing alone, the least time any upload with its checksum can take
//   here (OpenSSL uses the processor's SHA instructions where it has them).
// - sftp (SFTP only): OpenSSH's `sftp -b` putting the data file alone, with OpenSSH's default cipher
//   (chacha20-poly1305). libcurl's libssh2 1.10 offers only aes128-ctr with hmac-sha2-256 of what the server
//   takes, so sftp_same_cipher is OpenSSH's client made to use that pair as well.
// Targets: ours <= 1.1 x curl over FTP and <= 1.2 x sftp over SFTP; ours_checksum <= 1.05 x its bound over
// FTP (ours_checksum/bound: the slower of curl and sha256_in_memory, of the medians, as no upload with its
// checksum can beat either) and <= 1.2 x curl over SFTP.
// Also counted: the blocking hand-overs the worker made to the GUI thread per upload, and the cores each side
// kept busy on this side of the connection (CPU seconds of this process, or of the tool's processes, over
// the wall time; the servers are not counted). Over SFTP both sides keep about one core busy, so the gap is
// the CPU time each spends per byte sent.
//
// The benchmark starts its own servers with scripts/test-servers.sh in a temporary folder and stops them at
// the end; without the script, curl, sftp, or root for the SFTP server, the affected sides or runs are
// skipped with the reason.
#include "app/Dispatcher.h"
#include "app/ThreadedProcessThread.h"
#include "tests/support/BenchRounds.h"
#include "tests/support/BenchServers.h"
#include "tests/support/BenchTiming.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "transfer/CurlGlobal.h"
#include "transfer/FTPProcess.h"
#include "utils/Sha256.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t FileSize = std::int64_t{1} << 30;
constexpr int Repetitions = 5;

class FinishWatcher : public App::ThreadedProcessClient {
public:
    std::atomic<bool> finished{false};
    void OnStateChanged(int state) override {
        if (state == App::ThreadedProcessThread::Finished)
            finished = true;
    }
    void OnProgress(App::ProcessProgress, App::ThreadableProcess*) override {}
};

// One upload through the transfer process on a worker thread, this thread acting as the GUI thread.
// Returns the errors ("" on success); counts the hand-overs.
std::string UploadThroughProcess(const TestSupport::TestServer& server, const std::string& source,
                                 const std::string& target, bool withChecksum, long& handOvers) {
    App::Dispatcher dispatcher([&handOvers] { ++handOvers; });
    App::SetDispatcher(&dispatcher);
    App::FTPProcessParms parms;
    parms.operation = App::FTPOperation::Upload;
    parms.source = source;
    parms.target = target;
    parms.createSubdirs = true;
    parms.uploadChecksum = withChecksum;
    App::FTPProcess process(TestSupport::ConnectionDetails(server), parms);
    FinishWatcher watcher;
    {
        App::ThreadOptions options;
        options.ownsProcess = false;
        App::ThreadedProcessThread thread(&process, options);
        thread.SetClient(&watcher, true);
        thread.Start();
        dispatcher.WaitUntil([&] { return watcher.finished.load(); });
    }
    App::SetDispatcher(nullptr);
    return process.GetErrorsText();
}

// The SHA-256 of the file, read in blocks of 1 MiB; "" when it cannot be read.
std::string HashFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    Utils::Sha256 digest;
    std::vector<char> block(1 << 20);
    ssize_t n = 0;
    while ((n = read(fd, block.data(), block.size())) > 0)
        digest.Update(block.data(), static_cast<std::size_t>(n));
    close(fd);
    return n == 0 ? digest.HexDigest() : "";
}

// The SHA-256 of FileSize bytes hashed from one block in memory.
std::string HashInMemory() {
    Utils::Sha256 digest;
    const std::vector<char> block(1 << 20, 'k');
    for (std::int64_t done = 0; done < FileSize; done += static_cast<std::int64_t>(block.size()))
        digest.Update(block.data(), block.size());
    return digest.HexDigest();
}

// Whether the whole file (and its checksum file, when one was sent) arrived. The copies are removed and
// the disk cache written out, so that no side pays for another's writes.
bool Landed(const TestSupport::TestServer& server, const std::string& target, bool withChecksum) {
    std::error_code error;
    const fs::path copy = server.LocalPath(target);
    bool whole = fs::file_size(copy, error) == static_cast<std::uintmax_t>(FileSize);
    if (withChecksum)
        whole = whole && fs::file_size(copy.string() + ".cs.txt", error) == 65;
    fs::remove(copy, error);
    fs::remove(copy.string() + ".cs.txt", error);
    sync();
    return whole;
}

// A side of the comparison: what it runs (its seconds, or nothing when it failed) and its times.
struct Side {
    std::string name;
    std::function<std::optional<double>()> run;
    std::vector<double> seconds;
    std::vector<double> cores; // CPU seconds (this process's threads and the tool's processes) per second
};

std::vector<Side> MakeSides(const TestSupport::TestServer& server, const TestSupport::PeerTools& tools,
                            const std::string& source, long& handOvers, std::string& fault) {
    const auto ours = [&server, &source, &handOvers, &fault](bool withChecksum) {
        return [&server, &source, &handOvers, &fault, withChecksum]() -> std::optional<double> {
            const std::string target = withChecksum ? "bench/checksum.p190" : "bench/plain.p190";
            std::string errors;
            const double took = TestSupport::Seconds(
                [&] { errors = UploadThroughProcess(server, source, target, withChecksum, handOvers); });
            if (!errors.empty() || !Landed(server, target, withChecksum)) {
                fault = "our upload failed: " + errors;
                return std::nullopt;
            }
            return took;
        };
    };
    const auto command = [&server, &fault](std::string name, std::string text, std::string target) {
        return [&server, &fault, name, text, target]() -> std::optional<double> {
            const std::optional<double> took = TestSupport::TimeCommand(text);
            if (!took || !Landed(server, target, false)) {
                fault = name + " failed";
                return std::nullopt;
            }
            return took;
        };
    };
    std::vector<Side> sides = {
        {"ours", ours(false), {}, {}},
        {"ours_checksum", ours(true), {}, {}},
        {"curl", command("curl", tools.CurlUpload(source, "bench/curl.p190"), "bench/curl.p190"), {}, {}},
        {"sha256",
         [&source, &fault]() -> std::optional<double> {
             std::string checksum;
             const double took = TestSupport::Seconds([&] { checksum = HashFile(source); });
             if (checksum.size() != 64) {
                 fault = "the checksum of the file could not be computed";
                 return std::nullopt;
             }
             return took;
         },
         {},
         {}},
        {"sha256_in_memory",
         []() -> std::optional<double> {
             std::string checksum;
             const double took = TestSupport::Seconds([&] { checksum = HashInMemory(); });
             benchmark::DoNotOptimize(checksum);
             return took;
         },
         {},
         {}},
    };
    if (server.type == 1) {
        const std::vector<std::string> batch = {"-mkdir bench", "put " + TestSupport::ShellQuote(source) +
                                                                    " bench/sftp.p190"};
        sides.push_back({"sftp", command("sftp", tools.SftpBatch(batch), "bench/sftp.p190"), {}, {}});
        sides.push_back({"sftp_same_cipher",
                         command("sftp", tools.SftpBatch(batch, "-c aes128-ctr -o MACs=hmac-sha2-256"),
                                 "bench/sftp.p190"),
                         {},
                         {}});
    }
    return sides;
}

void ReportRatio(benchmark::State& state, const std::map<std::string, const Side*>& byName,
                 const std::string& ours, const std::string& peer) {
    const auto a = byName.find(ours);
    const auto b = byName.find(peer);
    if (a == byName.end() || b == byName.end())
        return;
    const std::vector<double>& x = a->second->seconds;
    const std::vector<double>& y = b->second->seconds;
    state.counters[ours + "/" + peer + "_min"] = TestSupport::Min(x) / TestSupport::Min(y);
    state.counters[ours + "/" + peer + "_median"] = TestSupport::Median(x) / TestSupport::Median(y);
}

void BM_Upload1GiB(benchmark::State& state, const TestSupport::BenchServers& servers,
                   const std::string& source, const std::string& protocol) {
    std::string why;
    const TestSupport::TestServer* const server = servers.Find(protocol, why);
    if (!server || !TestSupport::CurlCanUpload() ||
        (protocol == "SFTP" && !TestSupport::HaveCommand("sftp"))) {
        state.SkipWithError(server ? "skipped: curl (with SFTP) or OpenSSH's sftp is missing" : why.c_str());
        return;
    }
    const TestSupport::PeerTools tools(*server);
    long handOvers = 0;
    std::string fault;
    std::vector<Side> sides = MakeSides(*server, tools, source, handOvers, fault);
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            Side& side = sides[(first + i) % sides.size()];
            const double cpuBefore = TestSupport::CpuSecondsSoFar();
            const std::optional<double> took = side.run();
            if (!took) {
                state.SkipWithError(fault.c_str());
                return;
            }
            side.seconds.push_back(*took);
            side.cores.push_back((TestSupport::CpuSecondsSoFar() - cpuBefore) / *took);
        }
        first = (first + 1) % sides.size();
        state.SetIterationTime(sides[1].seconds.back());
    }
    std::map<std::string, const Side*> byName;
    for (const Side& side : sides) {
        byName[side.name] = &side;
        state.counters[side.name + "_min_s"] = TestSupport::Min(side.seconds);
        state.counters[side.name + "_median_s"] = TestSupport::Median(side.seconds);
        state.counters[side.name + "_cores_median"] = TestSupport::Median(side.cores);
    }
    ReportRatio(state, byName, "ours", "curl");
    ReportRatio(state, byName, "ours_checksum", "curl");
    ReportRatio(state, byName, "ours_checksum", "sha256");
    ReportRatio(state, byName, "sha256", "curl");
    ReportRatio(state, byName, "sha256_in_memory", "curl");
    ReportRatio(state, byName, "ours_checksum", "sha256_in_memory");
    ReportRatio(state, byName, "ours", "sftp");
    ReportRatio(state, byName, "ours", "sftp_same_cipher");
    ReportRatio(state, byName, "ours_checksum", "sftp");
    const auto curlSide = byName.find("curl");
    const auto hashSide = byName.find("sha256_in_memory");
    const auto checksumSide = byName.find("ours_checksum");
    if (curlSide != byName.end() && hashSide != byName.end() && checksumSide != byName.end())
        state.counters["ours_checksum/bound_median"] =
            TestSupport::Median(checksumSide->second->seconds) /
            std::max(TestSupport::Median(curlSide->second->seconds),
                     TestSupport::Median(hashSide->second->seconds));
    state.counters["handovers_per_upload"] =
        static_cast<double>(handOvers) / static_cast<double>(2 * state.iterations());
    state.counters["MiB"] = static_cast<double>(FileSize) / (1 << 20);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const App::CurlGlobal curl; // before any thread starts
    const TestSupport::BenchServers servers;
    const TestSupport::TempDir folder;
    const std::string source = folder.File("LINE_0001.p190");
    TestSupport::WriteNoiseFile(source, FileSize);
    for (const std::string protocol : {"FTP", "SFTP"}) {
        benchmark::RegisterBenchmark(("BM_Upload1GiB/" + protocol).c_str(),
                                     [&servers, &source, protocol](benchmark::State& state) {
                                         BM_Upload1GiB(state, servers, source, protocol);
                                     })
            ->Iterations(Repetitions)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
