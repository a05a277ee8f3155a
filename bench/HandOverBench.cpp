// Cost of one blocking hand-over from a worker to the GUI thread, which bounds how often a worker may report:
// in each iteration a worker thread hands 1,000 calls over one after the other while this thread, as the GUI
// thread, serves them. Time is the wall time of such a batch, CPU the GUI thread's share of it, and
// per_handover the wall time of one hand-over; the table shows the mean, median, minimum and spread of 5
// repetitions of 20 batches each.
#include "app/Dispatcher.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr long BatchSize = 1000;

void BM_HandOverRoundTrip(benchmark::State& state) {
    App::Dispatcher dispatcher;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        long served = 0;
        std::thread worker([&] {
            for (long i = 0; i < BatchSize; ++i)
                dispatcher.Synchronize([&served] { ++served; });
            done = true;
            dispatcher.Notify();
        });
        dispatcher.WaitUntil([&] { return done.load(); });
        worker.join();
        if (served != BatchSize) {
            state.SkipWithError("a hand-over was lost");
            return;
        }
    }
    state.counters["per_handover"] = benchmark::Counter(
        BatchSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HandOverRoundTrip)
    ->Iterations(20)
    ->Repetitions(5)
    ->UseRealTime() // the rate from the wall time, not the GUI thread's CPU time
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
