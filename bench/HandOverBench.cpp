// Cost of one blocking hand-over from a worker to the GUI thread, which bounds how often a worker may report.
#include "app/Dispatcher.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

void BM_HandOverRoundTrip(benchmark::State& state) {
    App::Dispatcher dispatcher;
    std::atomic<bool> done{false};
    std::atomic<long> served{0};
    long wanted = 0;
    for (auto _ : state)
        ++wanted;
    // The loop above only counts iterations; the timed work runs below as a manual-time measurement.
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        for (long i = 0; i < wanted; ++i)
            dispatcher.Synchronize([&] { ++served; });
        done = true;
        dispatcher.Notify();
    });
    dispatcher.WaitUntil([&] { return done.load(); });
    worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["us_per_handover"] = wanted ? seconds * 1e6 / static_cast<double>(wanted) : 0.0;
    state.SetItemsProcessed(served.load());
}
BENCHMARK(BM_HandOverRoundTrip)->Iterations(20'000);

} // namespace

BENCHMARK_MAIN();
