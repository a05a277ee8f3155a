#pragma once

#include "app/ThreadedProcessDefinitions.h"
#include "engine/ApplicationData.h"
#include "engine/MainProcessObserver.h"
#include "engine/MainProcessStateMachine.h"
#include "engine/MainProcessStateMachineObserver.h"
#include "engine/RemoteSteps.h"
#include "engine/StepFactory.h"
#include "engine/UploadFileStateMachine.h"
#include "engine/UploadFileStateMachineObserver.h"
#include "engine/UploadProcessDefinitions.h"
#include "engine/UploadedTargets.h"
#include "transfer/FTPDefinitions.h"
#include "utils/ConfinedFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Logger;

namespace Domain {

// Runs the processing of the current project's queued files: one run takes the waiting files oldest first,
// decimates or zips each as the project's switches say, sends it through the remote steps and books the
// result in its row. The two state machines decide the order; every step runs as a process on a worker
// thread of its own and reports back on the GUI thread.
//
// Each step thread reports to a client of its own, so an end is always matched to the step that reported
// it: the end of a step that no longer belongs to the run (a run that was stopped during its clean-up, or
// the destruction of this object) is dropped. A run that ends with such a step still running cancels it,
// and Start refuses a new run (returns false) until it has ended. The destructor cancels any running step
// and waits for it, serving the workers' hand-overs, so no report reaches a destroyed object.
//
// Before a file's first step, after its decimation or zip step, and after a failed upload, the file is
// compared with the size and modification time it was queued with; a file that changed is put back as
// Pending with what is on disk now, without a failure, and waits for a later run, as the folder scan waits
// for a file to stop growing; a file that cannot be read is not taken for changed, and fails with its size
// kept. A file is taken for processing by a claim in the database, so a file another run took is left to it.
// A file of the project that a link leads out of the project folder fails without being read or sent, and so
// does any file that is one of the program's own (Utils::ProgramFiles), however it was queued.
//
// A transfer step that failed because the server could not be reached, refused the login, lost the
// connection or ended it with an error of its own is no fault of the file: the file goes back to Pending
// without a failure and without the clean-up deletes, one warning is logged that says which of these it was,
// and the run ends; the next run tries again. A file that a server
// would not store for lack of room fails without a failure charged to it. A database that refuses to take a
// file for processing ends the run too. GetStopReason then says why. A file whose step a stop cancelled goes
// back to the status it had before the run took it. A file that would land on the remote name of another
// file already uploaded fails with a text naming that file. Connection settings that are not valid (an
// unknown protocol or server choice) end the run before any file is taken, with a warning saying why. GUI
// thread only; needs an installed dispatcher while steps run.
class MainProcess final : public MainProcessStateMachineObserver, public UploadFileStateMachineObserver {
public:
    // The three pointers are not owned. Without a factory the real steps are made.
    MainProcess(App::ApplicationData* appData, Logger* logger, MainProcessObserver* observer,
                std::unique_ptr<StepFactory> factory = nullptr);
    ~MainProcess();
    MainProcess(const MainProcess&) = delete;
    MainProcess& operator=(const MainProcess&) = delete;

    // False, and nothing happens, while a run is active or a step of an earlier run is still ending.
    bool Start();
    // letCurrentFinish: let the running step and the rest of its file finish, else cancel the step. Either
    // way the run ends after the current file.
    void Stop(bool letCurrentFinish);
    bool IsRunning() const;
    // Why the last run ended before its queue was done (the server or the database could not be used);
    // empty when it ended after its queue or by a stop.
    const std::string& GetStopReason() const { return stopReason; }

    // The main machine's side.
    void PerformMainProcessAction(int action) override;
    bool HasFilesToProcess() override;
    UploadFile GetCurrentFile() override;
    void FileProcessed(bool success, const std::string& message) override;
    void LogMainProcessMessage(const std::string& message) override;

    // The upload machine's side.
    void PerformUploadFileAction(int action) override;
    void UploadFinished(bool success, const std::string& message) override;
    void LogUploadFileMessage(const std::string& message) override;

private:
    enum class StepKind { Decimate, Zip, Upload, Delete, Rename };
    class StepClient;
    friend class StepClient;

    std::string WithNamesShown(std::string text) const;
    void Log(const std::string& text, int indent = 0);
    void Warn(const std::string& text, int indent = 0);
    const App::KVNProject& Project() const;

    // The main machine's actions.
    void SelectNextFile();
    void StartDecimate();
    void StartZip();
    void ReportComplete();
    void CancelStep(StepKind kind, const std::string& text);
    bool ConnectionNotValid();
    bool TakeFile(UploadFile& file);
    bool FileChangedSinceQueued(const UploadFile& file) const;
    // Why the current file must not be read or sent: one of the program's own files, or a link out of the
    // project folder; "" when it may.
    std::string SourceRefusal() const;
    void PutBackChangedFile(UploadFile& file);
    void DeferCurrentFile();
    void DeferForConnection(App::ConnectionFailure failure, const std::string& reason);
    void PutBackUnbookedFile();
    void DeleteIntermediateFiles();
    void DeleteIntermediateFile(const std::string& path, const std::string& text);

    // The upload machine's actions.
    void StartUpload();
    std::string FindOtherUploadTo(const std::string& remoteTarget);
    std::string OutputSentForOtherFile();
    static std::string AlreadyUploadedText(const std::string& target, const std::string& owner);
    void StartRemoteDelete(const std::string& name, const std::string& text);
    // `size`: the bytes the renamed file holds, negative when not known.
    void StartRemoteRename(const std::string& from, const std::string& to, std::int64_t size);
    void FailUploadAtOnce(const std::string& text);
    void SendUploadEvent(UploadFileStateMachine::Event event);

    // The steps and their threads.
    void RunStep(StepKind kind, const std::function<std::unique_ptr<App::ThreadableProcess>()>& make);
    void FailStepAtOnce(const std::shared_ptr<StepClient>& step, StepKind kind, const std::string& text);
    void RunTransferStep(StepKind kind, const App::FTPProcessParms& parms);
    void OnStepStateChanged(StepClient& step, int state);
    void OnStepProgress(StepClient& step, const App::ProcessProgress& progress);
    void OnStepFinished(StepClient& step);
    bool PreparedFileChanged(StepKind kind, bool success);
    void HandleStepEnd(StepKind kind, bool success, const std::string& message);
    void ShowProgress(const std::string& text, int percent);
    void ResetProgress();
    void CancelStrayingSteps();
    void ReleaseEndedSteps();

    // The observer's database calls: a failure that escapes them is logged and the run goes on.
    int CountFilesToProcess();
    UploadFile ReadNextFile();
    void StoreFile(UploadFile& file);
    bool ClaimFile(UploadFile& file, std::int32_t readStatus);
    bool ReadProcessedFiles(std::vector<UploadFile>& rows);

    App::ApplicationData* appData;
    Logger* logger;
    MainProcessObserver* observer;
    std::unique_ptr<StepFactory> factory;
    MainProcessStateMachine mainMachine;
    UploadFileStateMachine uploadMachine;

    std::shared_ptr<StepClient> currentStep;             // the step of this run that runs now, if any
    std::vector<std::shared_ptr<StepClient>> liveSteps;  // every started step whose end is not handled yet
    std::vector<std::shared_ptr<StepClient>> endedSteps; // ended steps whose threads are still to be released
    bool closing = false;

    UploadFile currentFile;
    UploadFile nextFile; // the file HasFilesToProcess found, taken by the next SelectNextFile
    bool haveNextFile = false;
    // The error text the current (next) file's row held before the run took it, for a file whose processing
    // is stopped before it is booked.
    std::string currentErrorBefore;
    std::string nextErrorBefore;
    bool currentBooked = true;
    std::string stopReason;
    std::string databaseFailure;         // the last refusal of the observer's database calls in this run
    std::set<std::int32_t> putBackFiles; // rows of this run put back (changed) or left to another run
    std::set<std::int32_t> reportedMissing;
    std::string decimatedPath;
    std::string zippedPath;
    RemoteNames remote;
    UploadedTargets uploadedTargets;
    // While a run lasts, no step reads a file of the project that a link leads out of it.
    std::optional<Utils::ConfinedFolder> confinedProject;
    int failedCount = 0;
    bool serverStorageFailed = false; // a step of the current file failed for the server's lack of room

    std::string shownText;
    int shownPercent = -1;
    std::string reportedMessage;
};

} // namespace Domain
