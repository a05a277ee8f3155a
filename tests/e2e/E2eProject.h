#pragma once

#include "app/LogStream.h"
#include "app/Logger.h"
#include "engine/ApplicationData.h"
#include "engine/AutoProcessor.h"
#include "engine/KVNProjectManager.h"
#include "engine/MainProcess.h"
#include "engine/MainProcessObserver.h"
#include "engine/UploadFileManager.h"
#include "tests/e2e/EngineDriver.h"
#include "tests/support/EventPump.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServers.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace E2e {

using TestSupport::LogRecorder;

// The main window controller's part in a run, as the program's controller plays it: rows are stored and the
// queue is read through the upload-file manager, and what a view would show is recorded.
class ControllerStandIn final : public Domain::MainProcessObserver {
public:
    struct Progress {
        std::string text;
        int percent = 0;
    };

    ControllerStandIn(Domain::UploadFileManager& manager, Logger& logger)
        : manager(manager), logger(logger) {}

    void ShowProgress(const std::string& text, int percent) override;
    void ReportMessage(const std::string& text) override;
    void ClearProgress() override {}
    void UpdateFile(Domain::UploadFile& file) override;
    int NumFilesToProcess() override { return manager.CountNotProcessed(); }
    Domain::UploadFile GetNextFile() override { return manager.GetNextFileToProcess(); }
    bool ClaimFile(Domain::UploadFile& file, std::int32_t readStatus) override {
        return manager.ClaimFile(file, readStatus);
    }
    std::vector<Domain::UploadFile> GetProcessedFiles() override { return manager.GetProcessedFiles(); }
    void ProcessingComplete() override { ++completions; }

    // True once an upload step has shown a percent strictly between 0 and 100.
    bool UploadUnderway() const;

    std::vector<Progress> progress;
    // Called with each progress shown, on the GUI thread while the step's worker waits.
    std::function<void(const Progress&)> onProgress;
    int completions = 0;

private:
    Domain::UploadFileManager& manager;
    Logger& logger;
};

// A project folder with the sub-folders P1, P2, SPS and Other, its own database, and the engine's pieces
// wired as the controller wires them, uploading to one of the loopback servers. Every name a test makes
// should hold Tag(): tests running at the same time share the servers' folders, so the tag keeps their remote
// names apart, and what holds it is removed from the server before and after the test.
class E2eProject {
public:
    E2eProject(const TestSupport::TestServer& server, std::string tag);
    ~E2eProject();
    E2eProject(const E2eProject&) = delete;
    E2eProject& operator=(const E2eProject&) = delete;

    const std::string& Tag() const { return tag; }
    App::KVNProject& Project() { return appData.project; }
    Domain::UploadProcessParms& Parms() { return appData.project.process_parms; }
    Domain::UploadFileManager& Files() { return manager; }
    Domain::MainProcess& Process() { return *mainProcess; }
    ControllerStandIn& Controller() { return controller; }

    // The local path of a name relative to the project root.
    std::string PathOf(const std::string& relative) const;
    // Writes the file (making its folders) with a last-write time `minute` minutes after a fixed moment in
    // the past, so that a pass sees no change unless the test makes one. Returns the full path.
    std::string Write(const std::string& relative, const std::string& content, int minute);
    void SetTime(const std::string& path, int minute);
    void Append(const std::string& path, const std::string& content);

    // The run's steps are made by `factory` from now on, in place of the real ones with the tests' time-outs.
    void UseStepFactory(std::unique_ptr<Domain::StepFactory> factory);

    // One auto-processor pass.
    void Pass() { autoProcessor.Run(); }

    // The engine in a child process on this project's application folder (its database and its project
    // file, written now), with the test's time-outs and the driver's options (see the driver).
    std::unique_ptr<EngineDriver> StartDriver(const std::vector<std::string>& options);
    // Starts a run; false when the main process refused.
    bool StartRun();
    // Serves the workers' hand-overs until the run started last has ended.
    bool WaitForRunEnd();
    bool Run() { return StartRun() && WaitForRunEnd(); }
    bool WaitUntil(const std::function<bool()>& done);

    // The remote names of this test's files on the server, sorted: "P2/name" for the login folder's P1, P2
    // and SPS folders, "/Other/<tag>/..." below the root.
    std::vector<std::string> RemoteFiles() const;
    std::string ServerCopy(const std::string& remoteName) const;
    // Uploads a file of the content to the remote name with a client of its own, as another uploader would.
    void PutRemote(const std::string& remoteName, const std::string& content);

    const std::vector<std::string>& Log() const { return logLines; }
    void ClearLog() { logLines.clear(); }
    // The lines were logged one after the other, in this order.
    bool Logged(const std::vector<std::string>& lines) const;
    long Count(const std::string& line) const;

private:
    void RemoveRemoteFiles() const;

    TestSupport::TestServer server;
    std::string tag;
    TestSupport::TempDir dir;
    std::string root;
    std::vector<std::string> logLines;
    Logger logger{true};
    App::ApplicationData appData;
    Domain::UploadFileManager manager;
    ControllerStandIn controller{manager, logger};
    TestSupport::EventPump pump; // outlives the main process, whose destructor waits on it for its steps
    Domain::AutoProcessor autoProcessor{&appData.project, &manager, &logger};
    App::KVNProjectManager projects;
    std::unique_ptr<Domain::MainProcess> mainProcess;
    int completionsAtStart = 0;
};

// A test run against each loopback server in turn ("FTP", "SFTP"), with a project of its own; skipped when
// the harness started no server of the protocol.
class E2eTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override;

    E2eProject& P() { return *project; }
    // stem + "_" + the test's tag + extension: a name no other test uses.
    std::string Tagged(const std::string& stem, const std::string& extension) const;
    Domain::UploadFile Row(const std::string& path) { return project->Files().GetFileByPath(path); }
    // Queues every file in the folders through two passes.
    void QueueInTwoPasses(int expectedRows) {
        project->Pass();
        project->Pass();
        ASSERT_EQ(project->Files().CountNotProcessed(), expectedRows);
    }

    std::unique_ptr<E2eProject> project;
};

// The text as the log writes it on a line of its own with indent 4.
inline std::string Indented(const std::string& text) {
    return "    " + text;
}
// Lines of survey-like text: the prefix and a number each, with CR LF ends.
std::string Lines(const std::string& prefix, int count);
// Bytes that differ from block to block, so that a block sent twice or left out changes the hash.
std::string Patterned(std::size_t size);

// Short enough that a test of a server that is gone does not wait long, long enough for a loaded machine.
inline constexpr App::TransferTimeouts TestTimeouts{std::chrono::seconds(5), std::chrono::seconds(10)};

// A loopback port on which nothing listens.
int ClosedPort();
// A name for the running test that no other test process uses: the test's name and the process id.
std::string UniqueTag();
// The hash as the sha256sum command prints it; "" when the command fails.
std::string Sha256Sum(const std::string& path);
// What `unzip` prints for the arguments before the archive (for example "-Z1" or "-p").
std::string Unzip(const std::string& options, const std::string& archive);

} // namespace E2e
