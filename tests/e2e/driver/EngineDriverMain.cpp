// Runs one processing run headless on an application folder, as the program's controller runs it, and writes
// the log to standard output. The end-to-end tests run it as a child process so that they can kill it at a
// chosen point: with --pause-at it stops for good at the n-th log line of that text (a step's log lines come
// before the step starts), with --pause-in-progress in the middle of a step whose progress text starts with
// the prefix (the step's worker waits in its hand-over meanwhile). It prints "PAUSED" when it stops there.
//
//   korvane_engine_driver <application folder> <project name> [--pause-at <line> [<n>]]
//                         [--pause-in-progress <prefix>] [--timeouts <connect ms> <idle ms>]
//
// Exit status 0 when the run ended, 2 for wrong arguments, 3 when the project or database cannot be opened.

#include "app/Dispatcher.h"
#include "app/LogStream.h"
#include "app/Logger.h"
#include "engine/ApplicationData.h"
#include "engine/KVNProjectManager.h"
#include "engine/MainProcess.h"
#include "engine/MainProcessObserver.h"
#include "engine/StepFactory.h"
#include "engine/UploadFileManager.h"
#include "transfer/CurlGlobal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string appFolder;
    std::string projectName;
    std::string pauseAt;
    int pauseAtCount = 1;
    std::string pauseInProgress;
    App::TransferTimeouts timeouts{std::chrono::seconds(5), std::chrono::seconds(10)};
};

[[noreturn]] void PauseForGood() {
    std::puts("PAUSED");
    std::fflush(stdout);
    while (true)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// Every line goes out at once, so that the test sees it before a kill.
class StdoutLog final : public LogStream {
public:
    explicit StdoutLog(const Options& options) : options(options) {}

    void Write(const std::string& text) override {
        std::puts(text.c_str());
        std::fflush(stdout);
        const std::string line = text.substr(std::string("yyyy-mm-dd hh:nn:ss : ").size());
        if (!options.pauseAt.empty() && line == options.pauseAt && ++seen == options.pauseAtCount)
            PauseForGood();
    }
    void Clear() override {}
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    const Options& options;
    int seen = 0;
};

class Controller final : public Domain::MainProcessObserver {
public:
    Controller(Domain::UploadFileManager& files, Logger& logger, const Options& options)
        : files(files), logger(logger), options(options) {}

    void ShowProgress(const std::string& text, int percent) override {
        if (!options.pauseInProgress.empty() && text.starts_with(options.pauseInProgress) && percent > 0 &&
            percent < 100)
            PauseForGood();
    }
    void ReportMessage(const std::string&) override {}
    void ClearProgress() override {}
    void UpdateFile(Domain::UploadFile& file) override {
        if (!files.SaveFile(file))
            logger.Warn("Unable to update file.");
    }
    int NumFilesToProcess() override { return files.CountNotProcessed(); }
    Domain::UploadFile GetNextFile() override { return files.GetNextFileToProcess(); }
    bool ClaimFile(Domain::UploadFile& file, std::int32_t readStatus) override {
        return files.ClaimFile(file, readStatus);
    }
    std::vector<Domain::UploadFile> GetProcessedFiles() override { return files.GetProcessedFiles(); }
    void ProcessingComplete() override { complete = true; }

    bool complete = false;

private:
    Domain::UploadFileManager& files;
    Logger& logger;
    const Options& options;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 3)
        return false;
    options.appFolder = argv[1];
    options.projectName = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (option == "--pause-at") {
            options.pauseAt = next();
            if (i + 1 < argc && std::string(argv[i + 1]).find_first_not_of("0123456789") == std::string::npos)
                options.pauseAtCount = std::atoi(argv[++i]);
        } else if (option == "--pause-in-progress") {
            options.pauseInProgress = next();
        } else if (option == "--timeouts") {
            options.timeouts.connect = std::chrono::milliseconds(std::atol(next().c_str()));
            options.timeouts.idle = std::chrono::milliseconds(std::atol(next().c_str()));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(
            "usage: korvane_engine_driver <application folder> <project name> [--pause-at <line> [<n>]] "
            "[--pause-in-progress <prefix>] [--timeouts <connect ms> <idle ms>]\n",
            stderr);
        return 2;
    }
    const App::CurlGlobal curl; // libcurl's process-wide set-up, before any thread starts
    App::Dispatcher dispatcher;
    App::SetDispatcher(&dispatcher);
    Logger logger(true);
    logger.AddStream(std::make_unique<StdoutLog>(options));
    App::ApplicationData appData(options.appFolder + "/settings.ini");
    const App::KVNProjectManager projects(options.appFolder + "/Project");
    Domain::UploadFileManager files;
    if (!projects.OpenProject(options.projectName, appData.project) ||
        !files.SetProject(options.appFolder + "/main_db.db", options.projectName)) {
        std::fputs("Unable to open the project or its database\n", stderr);
        return 3;
    }
    Controller controller(files, logger, options);
    {
        Domain::MainProcess process(&appData, &logger, &controller,
                                    std::make_unique<Domain::DefaultStepFactory>(options.timeouts));
        if (process.Start())
            dispatcher.WaitUntil([&] { return controller.complete && !process.IsRunning(); });
    }
    App::SetDispatcher(nullptr);
    return controller.complete ? 0 : 1;
}
