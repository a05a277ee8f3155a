#include "engine/MainProcess.h"

#include "app/Dispatcher.h"
#include "app/Logger.h"
#include "app/ThreadedProcessThread.h"
#include "app/ZipPaths.h"
#include "survey/P1DecimatorProcess.h"
#include "transfer/ConnectionFailureSource.h"
#include "utils/ControlChars.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/PendingFile.h"
#include "utils/ProgramFiles.h"
#include "utils/RealPaths.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Domain {

namespace {

using MainAction = MainProcessStateMachine::Action;
using MainEvent = MainProcessStateMachine::Event;
using UploadAction = UploadFileStateMachine::Action;
using UploadEvent = UploadFileStateMachine::Event;

constexpr char Banner[] = "========================";
constexpr char FileSeparator[] = "--------------------------";
constexpr char FailedPrefix[] = "File processing failed: ";
constexpr char DatabaseFailedPrefix[] = "DB Access Failed: ";
constexpr char NotQueuedText[] = "File is no longer queued for processing";
constexpr char NoNextFileText[] = "Unable to read the next file to process";
constexpr char ChangedFileText[] = "File has changed since it was queued, it will be processed later:";
constexpr char MissingFileText[] = "Queued file could not be found:";
constexpr char ClaimedElsewhereText[] = "File could not be taken for processing, it is left for a later run:";
constexpr char StopsAndStaysQueuedText[] =
    ", file processing stops; the file stays queued for the next run: ";
constexpr char SeveralEntriesText[] = "Can only decimate an archive holding a single file: ";
constexpr char StoppedFileText[] = "File processing was stopped, the file is queued again:";
constexpr char DatabaseRefusedText[] = "The database refused to take the next file for processing";
constexpr char LinkOutOfProjectText[] = "File is a link to a file outside the project folder: ";
constexpr char ProgramFilePrefix[] = "File is one of the program's own files, which are never sent: ";
constexpr int PathIndent = 4;

// What the operator is told of a server that failed a transfer step for its connection: no answer came, or
// the server answered and refused the login, or failed, or the connection broke; the error texts that
// follow hold its reply.
std::string ServerFailureHeading(App::ConnectionFailure failure) {
    switch (failure) {
    case App::ConnectionFailure::LoginRefused:
        return "The server refused the login";
    case App::ConnectionFailure::ServerFailed:
        return "The server failed";
    case App::ConnectionFailure::Broken:
        return "The connection to the server broke";
    case App::ConnectionFailure::None:
    case App::ConnectionFailure::NoAnswer:
        break;
    }
    return "Unable to reach the server";
}

// A step that cannot tell how its connection failed is taken for one whose server did not answer.
App::ConnectionFailure ConnectionFailureOf(const App::ThreadableProcess& process) {
    const auto* const source = dynamic_cast<const App::ConnectionFailureSource*>(&process);
    return source ? source->GetConnectionFailure() : App::ConnectionFailure::NoAnswer;
}

// An error list's lines on one line, for a single log line.
std::string OneLine(const std::string& text) {
    std::vector<std::string> lines = Utils::SplitString(text, '\n', true);
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    return Utils::JoinStrings(lines, "; ");
}

} // namespace

// Owns a step's thread and receives its reports, so that every report carries the identity of its step.
// Kept by the main process until the thread has been released, and by itself while it calls back.
class MainProcess::StepClient final : public App::ThreadedProcessClient,
                                      public std::enable_shared_from_this<StepClient> {
public:
    StepClient(MainProcess& owner, StepKind kind) : owner(owner), kind(kind) {}

    void OnStateChanged(int state) override {
        const auto keep = shared_from_this();
        owner.OnStepStateChanged(*this, state);
        if (state == App::ThreadedProcessThread::Finished)
            endReported = true;
    }
    void OnProgress(App::ProcessProgress progress, App::ThreadableProcess*) override {
        const auto keep = shared_from_this();
        owner.OnStepProgress(*this, progress);
    }

    MainProcess& owner;
    const StepKind kind;
    // Set once the thread's last report has returned: only then can the thread be released, since its
    // destructor waits for the worker, which waits for that report.
    bool endReported = false;
    std::unique_ptr<App::ThreadedProcessThread> thread;
};

MainProcess::MainProcess(App::ApplicationData* appData, Logger* logger, MainProcessObserver* observer,
                         std::unique_ptr<StepFactory> stepFactory)
    : appData(appData), logger(logger), observer(observer),
      factory(stepFactory ? std::move(stepFactory) : std::make_unique<DefaultStepFactory>()),
      mainMachine(*this), uploadMachine(*this) {}

MainProcess::~MainProcess() {
    closing = true;
    currentStep.reset();
    for (const auto& step : std::vector(liveSteps))
        step->thread->Cancel();
    App::WaitUntil([this] { return liveSteps.empty(); });
    endedSteps.clear();
    factory->EndRun();
}

bool MainProcess::Start() {
    if (IsRunning() || !liveSteps.empty())
        return false;
    ReleaseEndedSteps();
    for (const char* line : {"", Banner, "Starting file processing", Banner, ""})
        Log(line);
    failedCount = 0;
    stopReason.clear();
    databaseFailure.clear();
    currentBooked = true;
    uploadedTargets.Clear();
    putBackFiles.clear();
    reportedMissing.clear();
    haveNextFile = false;
    uploadMachine.Reset();
    confinedProject.emplace(Project().project_root_dir);
    mainMachine.SetProcessParms(Project().process_parms);
    mainMachine.HandleEvent(MainEvent::Start, true, "");
    return true;
}

void MainProcess::Stop(bool letCurrentFinish) {
    for (const char* line : {"", "Stopping file processing", ""})
        Log(line);
    mainMachine.Stop(letCurrentFinish);
}

bool MainProcess::IsRunning() const {
    return mainMachine.IsRunning();
}

// The main machine's side

void MainProcess::PerformMainProcessAction(int action) {
    switch (static_cast<MainAction>(action)) {
    case MainAction::SelectNextFile:
        SelectNextFile();
        break;
    case MainAction::StartDecimate:
        StartDecimate();
        break;
    case MainAction::StartZip:
        StartZip();
        break;
    case MainAction::StartUpload:
        uploadMachine.HandleEvent(UploadEvent::Start, true, "");
        break;
    case MainAction::Complete:
        ReportComplete();
        break;
    case MainAction::CancelDecimate:
        CancelStep(StepKind::Decimate, "Cancelling decimation");
        break;
    case MainAction::CancelZip:
        CancelStep(StepKind::Zip, "Cancelling zip");
        break;
    case MainAction::CancelUpload:
        Log("Cancelling current upload");
        Log("");
        uploadMachine.HandleEvent(UploadEvent::Cancel, true, "");
        break;
    }
}

// Looks ahead at the file the next SelectNextFile takes, and takes it. A file that changed since it was
// queued is put back; when the oldest waiting file is one put back or left to another run in this run, the
// rest waits for the next run.
bool MainProcess::HasFilesToProcess() {
    haveNextFile = false;
    if (CountFilesToProcess() <= 0 || ConnectionNotValid())
        return false;
    while (true) {
        UploadFile file = ReadNextFile();
        if (file.id == 0) {
            Warn(NoNextFileText);
            stopReason = NoNextFileText;
            return false;
        }
        if (putBackFiles.contains(file.id))
            return false;
        if (FileChangedSinceQueued(file)) {
            PutBackChangedFile(file);
            continue;
        }
        std::string errorBefore = file.err_msg;
        if (!TakeFile(file)) {
            if (!stopReason.empty())
                return false;
            continue;
        }
        nextErrorBefore = std::move(errorBefore);
        nextFile = std::move(file);
        haveNextFile = true;
        return true;
    }
}

// Settings that name no protocol or server choice the program knows would fail every file alike, or send the
// account to the wrong server: no file is taken, nothing is tried, and the run ends saying why.
bool MainProcess::ConnectionNotValid() {
    const std::string problem = App::ConnectionDetailsProblem(Project().ftp_connection.details);
    if (problem.empty())
        return false;
    if (stopReason.empty()) {
        Warn(problem);
        Warn("File processing stops; the files stay queued for the next run.");
    }
    stopReason = problem;
    return true;
}

// A missing file is still taken: its steps fail and say why.
bool MainProcess::TakeFile(UploadFile& file) {
    if (!Utils::FileExists(file.path) && reportedMissing.insert(file.id).second) {
        Warn(MissingFileText);
        Warn(file.DisplayPath(), PathIndent);
    }
    if (!Project().process_parms.AnyProcessingForType(file.upload_file_type))
        return true; // booked without a step, never claimed
    databaseFailure.clear();
    if (ClaimFile(file, file.upload_status))
        return true;
    // Every other file would be refused alike.
    if (!databaseFailure.empty()) {
        stopReason = std::string(DatabaseRefusedText) + " (" + OneLine(databaseFailure) + ")";
        Warn(stopReason);
        return false;
    }
    Log(ClaimedElsewhereText);
    Log(file.DisplayPath(), PathIndent);
    putBackFiles.insert(file.id);
    return false;
}

UploadFile MainProcess::GetCurrentFile() {
    return currentFile;
}

void MainProcess::FileProcessed(bool success, const std::string& message) {
    const std::int64_t sentSize = Utils::FileExists(zippedPath)      ? Utils::GetFileSize(zippedPath)
                                  : Utils::FileExists(decimatedPath) ? Utils::GetFileSize(decimatedPath)
                                                                     : Utils::GetFileSize(currentFile.path);
    const UploadProcessParms& parms = Project().process_parms;
    if (parms.delete_intermediate)
        DeleteIntermediateFiles();
    if (!success) {
        const std::string text = FailedPrefix + WithNamesShown(message);
        Log(text);
        currentFile.upload_status = ToInt(UploadStatus::Failed);
        currentFile.err_msg = text;
        if (!serverStorageFailed)
            currentFile.num_failed_uploads += 1;
        ++failedCount;
    } else {
        const bool anyProcessing = parms.AnyProcessingForType(currentFile.upload_file_type);
        if (anyProcessing)
            Log("File processed successfully");
        currentFile.upload_status = ToInt(UploadStatus::Processed);
        currentFile.uploaded_date = TDateTime::Now();
        currentFile.err_msg.clear();
        currentFile.uploaded_size = anyProcessing ? sentSize : 0;
    }
    Log(FileSeparator);
    Log("");
    currentBooked = true;
    uploadedTargets.Booked(currentFile);
    if (currentFile.id != 0)
        StoreFile(currentFile);
}

void MainProcess::LogMainProcessMessage(const std::string& message) {
    Log(message);
}

void MainProcess::SelectNextFile() {
    decimatedPath.clear();
    zippedPath.clear();
    remote = {};
    serverStorageFailed = false;
    if (haveNextFile) {
        currentFile = std::move(nextFile);
        currentErrorBefore = std::move(nextErrorBefore);
    } else {
        currentFile = ReadNextFile();
        currentErrorBefore = currentFile.err_msg;
    }
    haveNextFile = false;
    currentBooked = false;
    currentFile.uploaded_size = 0;
    if (Project().process_parms.AnyProcessingForType(currentFile.upload_file_type)) {
        currentFile.upload_status = ToInt(UploadStatus::Processing);
    } else {
        Log("No processing selected for file:");
        Log(currentFile.DisplayPath(), PathIndent);
        currentFile.upload_status = ToInt(UploadStatus::Pending);
    }
    if (currentFile.id != 0)
        StoreFile(currentFile);
}

// Only a plain P1 file or an archive holding just one is decimated: an archive's other entries would not
// reach the server.
void MainProcess::StartDecimate() {
    std::string refusal = SourceRefusal();
    if (!refusal.empty())
        refusal = WithNamesShown(refusal);
    else if (currentFile.upload_file_type != ToInt(UploadFileType::P1))
        refusal = "Can only decimate P1 files: " + Utils::EscapeControlChars(currentFile.DisplayName());
    else if (App::IsZipFile(currentFile.path) && App::ListZipEntries(currentFile.path).size() > 1)
        refusal = SeveralEntriesText + Utils::EscapeControlChars(Utils::GetFileName(currentFile.path));
    else if (const std::string taken = OutputSentForOtherFile(); !taken.empty())
        refusal = WithNamesShown(taken);
    if (!refusal.empty()) {
        Log(refusal);
        mainMachine.HandleEvent(MainEvent::DecimateDone, false, refusal);
        return;
    }
    RunStep(StepKind::Decimate, [this] {
        const std::string input = currentFile.DisplayPath();
        DecimationStep step = factory->CreateDecimation(input);
        decimatedPath = App::ZipFilePart(step.outputPath);
        Log("Decimating file:");
        Log(input, PathIndent);
        Log("to");
        Log(step.outputPath, PathIndent);
        Log("");
        return std::move(step.process);
    });
}

void MainProcess::StartZip() {
    if (const std::string refusal = SourceRefusal(); !refusal.empty()) {
        Log(WithNamesShown(refusal));
        mainMachine.HandleEvent(MainEvent::ZipDone, false, refusal);
        return;
    }
    // A queued archive is sent as it is.
    if (App::IsZipFile(currentFile.path)) {
        zippedPath = currentFile.path;
        mainMachine.HandleEvent(MainEvent::ZipDone, true, "");
        return;
    }
    if (const std::string taken = OutputSentForOtherFile(); !taken.empty()) {
        Log(WithNamesShown(taken));
        mainMachine.HandleEvent(MainEvent::ZipDone, false, taken);
        return;
    }
    zippedPath = ZippedPathOf(currentFile);
    Log("Zipping file:");
    Log(currentFile.path, PathIndent);
    Log("to");
    Log(zippedPath, PathIndent);
    Log("");
    RunStep(StepKind::Zip, [this] { return factory->CreateZip(zippedPath, currentFile.path); });
}

void MainProcess::ReportComplete() {
    CancelStrayingSteps();
    confinedProject.reset();
    factory->EndRun();
    PutBackUnbookedFile();
    const std::string suffix = failedCount == 0 ? std::string()
                                                : " (" + Utils::FormatCount(failedCount, "file", "") +
                                                      " failed to upload, check log for details)";
    // A run that a stop, or a failure that would hold up every file, ended before its queue was done did not
    // complete.
    const bool stopped = mainMachine.IsStopRequested() || !stopReason.empty();
    Log("");
    Log(Banner);
    Log((stopped ? "File processing stopped" : "File processing complete") + suffix);
    Log(Banner);
    Log("");
    observer->ProcessingComplete();
}

void MainProcess::CancelStep(StepKind kind, const std::string& text) {
    if (!currentStep || currentStep->kind != kind)
        return;
    Log(text);
    Log("");
    currentStep->thread->Cancel();
}

// A file that is missing is not put back: its step fails and says why. Nor is one that cannot be read: its
// size is taken from the file system, not from reading it.
bool MainProcess::FileChangedSinceQueued(const UploadFile& file) const {
    if (!Utils::FileExists(file.path))
        return false;
    const Utils::FileAttr attr = Utils::GetFileRecord(file.path);
    return attr.Size != file.size || !SameFileTime(attr.LastWriteTime, file.modified_date);
}

// The folder scan never queues such a file, but a link can take its place after it was queued, or a file can
// be picked by hand. The steps' readers refuse it as well, should a link be put in place later still.
std::string MainProcess::SourceRefusal() const {
    if (Utils::CurrentProgramFiles().Holds(currentFile.path))
        return ProgramFilePrefix + currentFile.path;
    if (!Utils::LeadsOutOfFolder(currentFile.path, Project().project_root_dir))
        return {};
    return LinkOutOfProjectText + currentFile.path;
}

// Waiting with what is on disk now, the file is taken by a later run only when it has not changed again in
// between: the same test of stability as the folder scan's.
void MainProcess::PutBackChangedFile(UploadFile& file) {
    Log(ChangedFileText);
    Log(file.DisplayPath(), PathIndent);
    const Utils::FileAttr attr = Utils::GetFileRecord(file.path);
    file.size = attr.Size;
    file.modified_date = attr.LastWriteTime;
    file.upload_status = ToInt(UploadStatus::Pending);
    putBackFiles.insert(file.id);
    if (file.id == currentFile.id)
        currentBooked = true;
    StoreFile(file);
}

// A stop that cancelled the current file's step ends the run without booking it: no row may read Processing
// while no run works on it.
void MainProcess::PutBackUnbookedFile() {
    if (currentBooked || currentFile.id == 0)
        return;
    currentBooked = true;
    if (currentFile.upload_status != ToInt(UploadStatus::Processing))
        return;
    Log(StoppedFileText);
    Log(currentFile.DisplayPath(), PathIndent);
    Log("");
    // Only queued rows are taken, so Pending is the status it had.
    currentFile.upload_status = ToInt(UploadStatus::Pending);
    currentFile.err_msg = currentErrorBefore;
    StoreFile(currentFile);
}

// The current file goes back to the queue unbooked; what its steps made so far is its own to delete.
void MainProcess::DeferCurrentFile() {
    currentBooked = true;
    if (Project().process_parms.delete_intermediate)
        DeleteIntermediateFiles();
    Log(FileSeparator);
    Log("");
    mainMachine.HandleEvent(MainEvent::Deferred, true, "");
}

// Nothing more can be sent now: the server is not asked for the clean-up deletes either, and the run ends
// after this file, which waits as it was queued. What the attempt left on the server under temporary names
// is replaced by the next attempt.
void MainProcess::DeferForConnection(App::ConnectionFailure failure, const std::string& reason) {
    const std::string text = ServerFailureHeading(failure) + StopsAndStaysQueuedText + WithNamesShown(reason);
    Warn(text);
    // What the window shows until a run gets through: which of the server's failures it was, and the detail.
    stopReason = ServerFailureHeading(failure) + ": " + WithNamesShown(reason);
    uploadMachine.Reset();
    currentFile.upload_status = ToInt(UploadStatus::Pending);
    currentFile.err_msg = text;
    StoreFile(currentFile);
    mainMachine.Stop(true);
    DeferCurrentFile();
}

// Only what this file's own steps made: never a queued archive, never the queued file.
void MainProcess::DeleteIntermediateFiles() {
    if (Utils::FileExists(decimatedPath))
        DeleteIntermediateFile(decimatedPath, "Deleting decimated file:");
    if (zippedPath != currentFile.path && Utils::FileExists(zippedPath))
        DeleteIntermediateFile(zippedPath, "Deleting zipped file:");
    if (currentFile.UsesChecksum() && Utils::FileExists(remote.localChecksumPath))
        DeleteIntermediateFile(remote.localChecksumPath, "Deleting checksum file:");
}

void MainProcess::DeleteIntermediateFile(const std::string& path, const std::string& text) {
    Log(text);
    Log(path, PathIndent);
    Log("");
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// The upload machine's side

void MainProcess::PerformUploadFileAction(int action) {
    switch (static_cast<UploadAction>(action)) {
    case UploadAction::Upload:
        StartUpload();
        break;
    case UploadAction::DeleteRemoteTargetChecksum:
        StartRemoteDelete(remote.remoteChecksumPath, "Deleting remote target checksum file:");
        break;
    case UploadAction::RenameChecksum:
        if (!currentFile.UsesChecksum() || remote.remoteTempChecksumPath.empty()) {
            SendUploadEvent(UploadEvent::RenameDone);
            break;
        }
        Log("Renaming remote uploaded checksum file:");
        Log(remote.remoteTempChecksumPath + " to " + remote.remoteChecksumPath, PathIndent);
        StartRemoteRename(remote.remoteTempChecksumPath, remote.remoteChecksumPath, ChecksumFileBytes);
        break;
    case UploadAction::DeleteRemoteTarget:
        StartRemoteDelete(remote.remoteTargetPath, "Deleting remote target file:");
        break;
    case UploadAction::RenameUpload:
        Log("Renaming remote uploaded file:");
        Log(remote.remoteTempPath + " to " + remote.remoteTargetPath, PathIndent);
        StartRemoteRename(
            remote.remoteTempPath, remote.remoteTargetPath,
            Utils::FileExists(remote.uploadSourcePath) ? Utils::GetFileSize(remote.uploadSourcePath) : -1);
        Log("");
        break;
    case UploadAction::CancelUpload:
        if (currentStep && (currentStep->kind == StepKind::Upload || currentStep->kind == StepKind::Delete ||
                            currentStep->kind == StepKind::Rename)) {
            Log("Cancelling upload");
            Log("");
            currentStep->thread->Cancel();
        }
        break;
    case UploadAction::DeleteUploadedFileAfterError:
        StartRemoteDelete(remote.remoteTempPath, "Deleting uploaded file after error:");
        break;
    case UploadAction::DeleteUploadedChecksumAfterError:
        StartRemoteDelete(remote.remoteTempChecksumPath, "Deleting uploaded checksum file after error:");
        break;
    case UploadAction::DeleteRemoteChecksumAfterError:
        StartRemoteDelete(remote.remoteChecksumPath, "Deleting remote checksum file after error:");
        break;
    }
}

// A file that changed while it was sent failed for that alone: it waits to be sent whole.
void MainProcess::UploadFinished(bool success, const std::string& message) {
    if (!success && mainMachine.GetState() == MainProcessStateMachine::State::Uploading &&
        FileChangedSinceQueued(currentFile)) {
        PutBackChangedFile(currentFile);
        DeferCurrentFile();
        return;
    }
    mainMachine.HandleEvent(MainEvent::UploadDone, success, message);
}

void MainProcess::LogUploadFileMessage(const std::string& message) {
    Log(message);
}

// The current file's own row counts while it is processed: no row means it was removed or the project
// changed during the run. No step is started then, so the upload machine hears of its end at once.
void MainProcess::StartUpload() {
    if (CountFilesToProcess() <= 0) {
        FailUploadAtOnce(NotQueuedText);
        return;
    }
    if (const std::string refusal = SourceRefusal(); !refusal.empty()) {
        FailUploadAtOnce(refusal);
        return;
    }
    const std::string source = UploadSourcePath(currentFile, decimatedPath, zippedPath);
    std::string error;
    if (!BuildRemoteNames(currentFile, source, Project().project_root_dir, remote, error)) {
        FailUploadAtOnce(error);
        return;
    }
    if (const std::string owner = FindOtherUploadTo(remote.remoteTargetPath); !owner.empty()) {
        const std::string target = remote.remoteTargetPath;
        remote = {}; // nothing of this file reached the server, so there is nothing to clean up
        FailUploadAtOnce(AlreadyUploadedText(target, owner));
        return;
    }
    Log("Starting file upload:");
    Log(remote.uploadSourcePath, PathIndent);
    Log("to");
    Log(remote.remoteTempPath, PathIndent);
    Log("");
    App::FTPProcessParms parms;
    parms.operation = App::FTPOperation::Upload;
    parms.source = remote.uploadSourcePath;
    parms.target = remote.remoteTempPath;
    parms.createSubdirs = true;
    parms.uploadChecksum = currentFile.UsesChecksum();
    RunTransferStep(StepKind::Upload, parms);
}

// Another uploaded file that the current switches would send to the same remote name; "" when there is none.
// The rows are read once per run, and the run's own bookings are added, so a file uploaded earlier in this
// run counts too.
std::string MainProcess::FindOtherUploadTo(const std::string& remoteTarget) {
    return uploadedTargets.FindOther(
        remoteTarget, currentFile.path, Project().process_parms, Project().project_root_dir,
        [this](std::vector<UploadFile>& rows) { return ReadProcessedFiles(rows); });
}

// The output a step would write for the current file is the one sent already for another file (an archive's
// entry decimated beside the archive, under the name of a plain file's output): refused before the step
// writes over it, so the other file's output and its checksum file stay as they were sent. "" when free.
std::string MainProcess::OutputSentForOtherFile() {
    RemoteNames names;
    std::string ignored;
    if (!BuildRemoteNames(currentFile, UploadSourceFor(currentFile, Project().process_parms),
                          Project().project_root_dir, names, ignored))
        return "";
    const std::string owner = FindOtherUploadTo(names.remoteTargetPath);
    return owner.empty() ? "" : AlreadyUploadedText(names.remoteTargetPath, owner);
}

std::string MainProcess::AlreadyUploadedText(const std::string& target, const std::string& owner) {
    return "Remote file " + target + " was already uploaded from another file: " + owner;
}

void MainProcess::StartRemoteDelete(const std::string& name, const std::string& text) {
    if (name.empty()) {
        SendUploadEvent(UploadEvent::DeleteDone);
        return;
    }
    Log(text);
    Log(name, PathIndent);
    App::FTPProcessParms parms;
    parms.operation = App::FTPOperation::Delete;
    parms.source = name;
    RunTransferStep(StepKind::Delete, parms);
}

// The size tells a rename the server carried out, but whose answer the connection lost, from one it did not.
void MainProcess::StartRemoteRename(const std::string& from, const std::string& to, std::int64_t size) {
    App::FTPProcessParms parms;
    parms.operation = App::FTPOperation::Rename;
    parms.source = from;
    parms.target = to;
    parms.overwrite = true;
    parms.targetSize = size;
    RunTransferStep(StepKind::Rename, parms);
}

void MainProcess::FailUploadAtOnce(const std::string& text) {
    Warn(WithNamesShown(text));
    uploadMachine.HandleEvent(UploadEvent::UploadDone, false, text);
}

void MainProcess::SendUploadEvent(UploadFileStateMachine::Event event) {
    uploadMachine.HandleEvent(event, true, "");
}

// The steps and their threads

// A step that cannot be made or whose thread cannot be started would never report its end, so it ends at
// once as failed and the run goes on.
void MainProcess::RunStep(StepKind kind,
                          const std::function<std::unique_ptr<App::ThreadableProcess>()>& make) {
    std::shared_ptr<StepClient> step;
    try {
        auto process = make();
        step = std::make_shared<StepClient>(*this, kind);
        // Owned here rather than freeing itself, so that its end can be waited for: the destructor must know
        // that no worker is still inside a hand-over.
        step->thread = std::make_unique<App::ThreadedProcessThread>(process.release(), App::ThreadOptions{});
        step->thread->SetClient(step.get(), true);
        currentStep = step;
        liveSteps.push_back(step);
        ResetProgress();
        step->thread->Start();
        return;
    } catch (const std::exception& e) {
        FailStepAtOnce(step, kind, e.what());
    } catch (...) {
        FailStepAtOnce(step, kind, "Unknown error");
    }
}

void MainProcess::FailStepAtOnce(const std::shared_ptr<StepClient>& step, StepKind kind,
                                 const std::string& text) {
    if (step) {
        std::erase(liveSteps, step);
        if (currentStep == step)
            currentStep.reset();
    }
    Warn(WithNamesShown(text));
    HandleStepEnd(kind, false, text + "\n"); // as a step's error list reads
}

// The connection is read at this moment, so a change between two steps of a file applies to the later one.
void MainProcess::RunTransferStep(StepKind kind, const App::FTPProcessParms& parms) {
    RunStep(kind, [this, &parms] {
        auto process = factory->CreateTransfer(Project().ftp_connection.details, parms);
        process->SetLogger(logger, false);
        return process;
    });
}

void MainProcess::OnStepStateChanged(StepClient& step, int state) {
    if (state != App::ThreadedProcessThread::Finished)
        return;
    ReleaseEndedSteps();
    const auto ended = std::find_if(liveSteps.begin(), liveSteps.end(),
                                    [&step](const auto& live) { return live.get() == &step; });
    if (ended != liveSteps.end()) {
        endedSteps.push_back(*ended);
        liveSteps.erase(ended);
    }
    if (closing || currentStep.get() != &step)
        return;
    currentStep.reset();
    // Before the end is handed on: that may start the next step, or end the run, where the owner may start
    // a new run or destroy this object.
    observer->ClearProgress();
    ResetProgress();
    try {
        OnStepFinished(step);
    } catch (const std::exception& e) {
        // Nothing may cross back into the worker's hand-over.
        Warn(e.what());
    } catch (...) {
        Warn("Unknown error");
    }
}

// The step's error list alone tells its outcome: an exception that escaped the process is in it too.
void MainProcess::OnStepFinished(StepClient& step) {
    const bool success = !step.thread->HasErrors();
    const std::string message = success ? std::string() : step.thread->GetErrorsText();
    const bool transfer =
        step.kind == StepKind::Upload || step.kind == StepKind::Delete || step.kind == StepKind::Rename;
    const App::ThreadableProcess* process = step.thread->GetProcess();
    // A decimation that wrote nothing left what was under its output name as it was: not this file's to
    // delete.
    if (step.kind == StepKind::Decimate && (!success || (process && process->IsCancelled())))
        decimatedPath.clear();
    // Named as the folder pass names what it removes: a run started without a pass may find them.
    for (const std::string& removed : RemovedByDecimator(process)) {
        Log(Utils::RemovedPendingFileText);
        Log(removed, PathIndent);
    }
    if (!success && transfer && process && process->FailedForConnection() &&
        mainMachine.GetState() == MainProcessStateMachine::State::Uploading) {
        DeferForConnection(ConnectionFailureOf(*process), OneLine(message));
        return;
    }
    // A server without room for the file is no fault of the file: it fails without being charged, and the
    // clean-up removes what it left, so that the next files may still fit.
    if (!success && transfer && process && process->FailedForServerStorage())
        serverStorageFailed = true;
    if (PreparedFileChanged(step.kind, success))
        return;
    HandleStepEnd(step.kind, success, message);
}

// A file that grew or changed while it was zipped or decimated would be sent in part.
bool MainProcess::PreparedFileChanged(StepKind kind, bool success) {
    if (!success || (kind != StepKind::Decimate && kind != StepKind::Zip) ||
        !FileChangedSinceQueued(currentFile))
        return false;
    const MainProcessStateMachine::State state = mainMachine.GetState();
    if (state != MainProcessStateMachine::State::Decimating &&
        state != MainProcessStateMachine::State::Zipping)
        return false;
    PutBackChangedFile(currentFile);
    DeferCurrentFile();
    return true;
}

void MainProcess::HandleStepEnd(StepKind kind, bool success, const std::string& message) {
    switch (kind) {
    case StepKind::Decimate:
        mainMachine.HandleEvent(MainEvent::DecimateDone, success, message);
        break;
    case StepKind::Zip:
        mainMachine.HandleEvent(MainEvent::ZipDone, success, message);
        break;
    case StepKind::Upload:
        uploadMachine.HandleEvent(UploadEvent::UploadDone, success, message);
        break;
    case StepKind::Rename:
        uploadMachine.HandleEvent(UploadEvent::RenameDone, success, message);
        break;
    case StepKind::Delete:
        // A delete never fails the file: an old remote file that is missing, or a temporary file that was
        // never written, is no error.
        SendUploadEvent(UploadEvent::DeleteDone);
        break;
    }
}

void MainProcess::OnStepProgress(StepClient& step, const App::ProcessProgress& progress) {
    if (closing || currentStep.get() != &step)
        return;
    const int percent = static_cast<int>(std::trunc(progress.percentDone));
    switch (step.kind) {
    case StepKind::Decimate:
        ShowProgress("Decimating file: " + progress.itemText, percent);
        break;
    case StepKind::Zip:
        ShowProgress("Zipping file: " + progress.itemText, percent);
        break;
    case StepKind::Upload:
        ShowProgress(progress.statusText, percent);
        if (progress.statusText2 != reportedMessage) {
            reportedMessage = progress.statusText2;
            observer->ReportMessage(reportedMessage);
        }
        break;
    case StepKind::Delete:
    case StepKind::Rename:
        break;
    }
}

void MainProcess::ShowProgress(const std::string& text, int percent) {
    if (text == shownText && percent == shownPercent)
        return;
    shownText = text;
    shownPercent = percent;
    observer->ShowProgress(text, percent);
}

void MainProcess::ResetProgress() {
    shownText.clear();
    shownPercent = -1;
    reportedMessage.clear();
}

// Joins the threads of steps whose last report has returned; they have ended or are about to.
void MainProcess::ReleaseEndedSteps() {
    std::vector<std::shared_ptr<StepClient>> released;
    std::erase_if(endedSteps, [&released](const auto& step) {
        if (!step->endReported)
            return false;
        released.push_back(step);
        return true;
    });
}

// A run can end while a step still runs: a cancel during the clean-up after a failure ends the file at
// once. That step no longer belongs to any run; its end will be dropped.
void MainProcess::CancelStrayingSteps() {
    currentStep.reset();
    for (const auto& step : std::vector(liveSteps))
        step->thread->Cancel();
}

// The observer's database calls

namespace {

template <typename Result, typename Call> Result CallGuarded(Logger* logger, Result fallback, Call call) {
    std::string what;
    try {
        return call();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "Unknown error";
    }
    if (logger)
        logger->Warn(DatabaseFailedPrefix + what);
    return fallback;
}

} // namespace

int MainProcess::CountFilesToProcess() {
    return CallGuarded(logger, 0, [this] { return observer->NumFilesToProcess(); });
}

UploadFile MainProcess::ReadNextFile() {
    return CallGuarded(logger, UploadFile{}, [this] { return observer->GetNextFile(); });
}

void MainProcess::StoreFile(UploadFile& file) {
    CallGuarded(logger, false, [this, &file] {
        observer->UpdateFile(file);
        return true;
    });
}

// A refusal of the database is kept: it tells a claim the database refused from a row another run took.
bool MainProcess::ClaimFile(UploadFile& file, std::int32_t readStatus) {
    try {
        return observer->ClaimFile(file, readStatus);
    } catch (const std::exception& e) {
        databaseFailure = e.what();
    } catch (...) {
        databaseFailure = "Unknown error";
    }
    Warn(DatabaseFailedPrefix + databaseFailure);
    return false;
}

bool MainProcess::ReadProcessedFiles(std::vector<UploadFile>& rows) {
    return CallGuarded(logger, false, [this, &rows] {
        rows = observer->GetProcessedFiles();
        return true;
    });
}

// Helpers

// A name of the current file holding a line feed would split an error text into lines that read as others.
std::string MainProcess::WithNamesShown(std::string text) const {
    return Utils::EscapeNamesIn(std::move(text),
                                {currentFile.path, decimatedPath, zippedPath, remote.uploadSourcePath,
                                 remote.remoteTargetPath, remote.remoteTempPath, remote.localChecksumPath,
                                 remote.remoteChecksumPath, remote.remoteTempChecksumPath});
}

// A line at PathIndent is a path on its own: a line feed in the name must not start a line of its own.
void MainProcess::Log(const std::string& text, int indent) {
    if (logger)
        logger->Info(indent == PathIndent ? Utils::EscapeControlChars(text) : text, indent);
}

void MainProcess::Warn(const std::string& text, int indent) {
    if (logger)
        logger->Warn(indent == PathIndent ? Utils::EscapeControlChars(text) : text, indent);
}

const App::KVNProject& MainProcess::Project() const {
    return appData->project;
}

} // namespace Domain
