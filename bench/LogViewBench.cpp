// 100,000 log lines written by a worker thread through the log-view sink into the log window's frame, each
// line handed to the GUI thread and waited for, side by side in the same run with the same lines written
// through the log file sink alone (opened and closed around every line, as the program does), and handed
// over to the GUI thread by a sink that does nothing with them. Shows how fast the log can run before the
// view, rather than the work being logged, sets the pace, and how much of that is the hand-over.
#include "app/Dispatcher.h"
#include "gui/LogViewFrame.h"
#include "gui/LogViewFrameLogStream.h"

#include "bench/GuiBenchSupport.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using GuiBench::Clock;
using GuiBench::Seconds;

constexpr int LineCount = 100'000;

// A sink that hands each line to the GUI thread and does nothing with it there.
class HandOverOnly : public LogStream {
public:
    void Write(const std::string& text) override {
        App::Synchronize([&] { benchmark::DoNotOptimize(text.data()); });
    }
    void Clear() override {}
    void WriteProgress(const std::string&, int, int, bool) override {}
};

// Logs every line on a worker thread while the GUI thread runs its event loop; returns the seconds until
// the last line was taken.
double LogFromWorker(Logger& logger) {
    QEventLoop loop;
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    std::thread worker([&] {
        for (int i = 0; i < LineCount; ++i)
            logger.Info("Uploading /data/survey/P1/L" + std::to_string(1000 + i % 500) + ".p190 part " +
                            std::to_string(i),
                        4);
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (!done)
        throw std::runtime_error("the worker did not finish");
    return Seconds(start);
}

void BM_LogLinesIntoTheViewAndTheFile(benchmark::State& state) {
    std::vector<double> viewSeconds;
    std::vector<double> fileSeconds;
    std::vector<double> handOverSeconds;
    for (auto _ : state) {
        QWidget window;
        auto* panel = new QWidget(&window);
        (new QVBoxLayout(&window))->addWidget(panel);
        auto* frame = new Gui::TLogViewFrame(&window, panel, {}, "Korvane Log");
        frame->UseFixedFont();
        window.resize(976, 561);
        window.show();
        QCoreApplication::processEvents();
        const std::unique_ptr<Logger> viewLogger = LoggerFactory::CreateLogViewLogger(frame, true);
        const auto start = Clock::now();
        LogFromWorker(*viewLogger);
        frame->Core().Flush();
        const double view = Seconds(start);
        if (frame->findChild<QPlainTextEdit*>("Log")->blockCount() != LineCount)
            throw std::runtime_error("lines went missing in the view");

        const TestSupport::TempDir folder;
        const std::string path = folder.File("_kvn_log.txt");
        const std::unique_ptr<Logger> fileLogger = LoggerFactory::CreateFileLogger(path, true, false);
        const double file = LogFromWorker(*fileLogger);
        if (std::filesystem::file_size(path) < static_cast<std::uintmax_t>(LineCount) * 60)
            throw std::runtime_error("lines went missing in the file");

        // The hand-over alone: what the view adds is the difference.
        const std::unique_ptr<Logger> emptyLogger =
            LoggerFactory::CreateLogger(std::make_unique<HandOverOnly>(), true);
        const double handOver = LogFromWorker(*emptyLogger);

        viewSeconds.push_back(view);
        fileSeconds.push_back(file);
        handOverSeconds.push_back(handOver);
        state.SetIterationTime(view);
    }
    GuiBench::Report(state, "view_s", viewSeconds);
    GuiBench::Report(state, "file_s", fileSeconds);
    GuiBench::Report(state, "handover_only_s", handOverSeconds);
    state.counters["view_lines_per_s_median"] = LineCount / GuiBench::Median(viewSeconds);
    state.counters["file_lines_per_s_median"] = LineCount / GuiBench::Median(fileSeconds);
    state.counters["ratio_view_to_file_median"] =
        GuiBench::Median(viewSeconds) / GuiBench::Median(fileSeconds);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LineCount);
}
BENCHMARK(BM_LogLinesIntoTheViewAndTheFile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    return GuiBench::Main(argc, argv);
}
