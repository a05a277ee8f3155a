#include "gui/MainFormController.h"

#include "app/Logger.h"
#include "db/SQLiteException.h"
#include "gui/MainFormView.h"
#include "gui/MessageBoxes.h"
#include "utils/ControlChars.h"
#include "utils/Exception.h"
#include "utils/FileUtils.h"
#include "utils/RealPaths.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <unordered_map>
#include <unordered_set>

namespace Gui {

using Domain::ToInt;
using Domain::UploadFile;
using Domain::UploadStatus;

namespace {

constexpr char UpdateFailedText[] = "Unable to update files.";
constexpr char ReadFailedText[] = "Unable to read files.";

} // namespace

// Counts and rows

int MainFormController::CountNotProcessed() {
    int count = 0;
    GuardRead([&] { count = fileManager.CountNotProcessed(); }, true);
    return count;
}

int MainFormController::CountProcessed() {
    int count = 0;
    GuardRead([&] { count = fileManager.CountProcessed(); }, true);
    return count;
}

int MainFormController::CountFailed() {
    int count = 0;
    GuardRead([&] { count = fileManager.CountFailed(); }, true);
    return count;
}

std::vector<UploadFile> MainFormController::GetNotProcessedFiles() {
    std::vector<UploadFile> rows;
    GuardRead([&] { rows = fileManager.GetNotProcessedFiles(); }, true);
    return rows;
}

std::vector<UploadFile> MainFormController::GetProcessedFiles() {
    std::vector<UploadFile> rows;
    GuardRead([&] { rows = fileManager.GetProcessedFiles(); }, true);
    return rows;
}

// The lists read their rows while they are drawn, where no box may open: a failure is logged.
UploadFile MainFormController::GetNotProcessedAt(int position) {
    UploadFile row;
    GuardRead([&] { row = fileManager.GetNotProcessedAt(position); }, false);
    return row;
}

UploadFile MainFormController::GetProcessedAt(int position) {
    UploadFile row;
    GuardRead([&] { row = fileManager.GetProcessedAt(position); }, false);
    return row;
}

std::vector<UploadFile> MainFormController::GetNotProcessedRange(int first, int count) {
    std::vector<UploadFile> rows;
    GuardRead([&] { rows = fileManager.GetNotProcessedRange(first, count); }, false);
    return rows;
}

std::vector<UploadFile> MainFormController::GetProcessedRange(int first, int count) {
    std::vector<UploadFile> rows;
    GuardRead([&] { rows = fileManager.GetProcessedRange(first, count); }, false);
    return rows;
}

// Choosing files

// A file of type Other reaches the server under its path inside the project folder; the other types go to
// their type's folder under their own name, wherever they lie.
bool MainFormController::IsInsideProject(const std::string& path) const {
    return Utils::IsWithinFolder(path, appData.project.project_root_dir);
}

void MainFormController::AddChosenFiles(const std::vector<std::string>& paths) {
    std::vector<UploadFile> files;
    std::vector<std::string> outside;
    for (const std::string& path : paths) {
        const Utils::FileAttr attr = Utils::GetFileAttr(path);
        if (attr.IsDirectory || !Utils::FileExists(path))
            continue;
        UploadFile file;
        file.path = path;
        file.DetermineType(appData.project.process_parms.p2_line_list_file_path);
        if (file.upload_file_type == ToInt(Domain::UploadFileType::Other) && !IsInsideProject(path)) {
            outside.push_back(Utils::EscapeControlChars(path));
            continue;
        }
        file.size = attr.Size;
        file.modified_date = attr.LastWriteTime;
        file.upload_status = ToInt(UploadStatus::Pending);
        files.push_back(std::move(file));
    }
    if (!outside.empty())
        WarningBox(OutsideProjectText(outside));
    if (!files.empty())
        AddFiles(std::move(files));
}

std::string MainFormController::OutsideProjectText(const std::vector<std::string>& paths) const {
    const std::string& root = appData.project.project_root_dir;
    const auto count = static_cast<long long>(paths.size());
    return Utils::SingularOrPlural(count, "This file lies", "These files lie") +
           " outside the project folder " +
           (root.empty() ? "(none is set)" : Utils::EscapeControlChars(root)) +
           " and will not be queued: a file that is not a P1, P2 or SPS file is sent under its path inside "
           "the project folder, so it must lie there.\n\n" +
           Utils::JoinStrings(paths, "\n");
}

// Files already in the history go back to the queue only when the user says so; they keep their failure
// count. Everything is saved in one transaction.
void MainFormController::AddFiles(std::vector<UploadFile> files) {
    Guard(UpdateFailedText, [&] {
        std::vector<UploadFile> fresh;
        std::vector<UploadFile> requeued;
        if (!FindProcessed(files, fresh, requeued))
            return;
        if (!requeued.empty()) {
            const auto count = static_cast<long long>(requeued.size());
            const std::string question = Utils::FormatCount(count, "file has", "files have") +
                                         " already been processed, do you wish to process " +
                                         Utils::SingularOrPlural(count, "it", "them") + " again?";
            if (WarningBox(question, MB_YESNO) == IDYES) {
                for (UploadFile& row : requeued)
                    row.upload_status = ToInt(UploadStatus::Pending);
                fresh.insert(fresh.end(), requeued.begin(), requeued.end());
            }
        }
        SaveTogether(std::move(fresh), UpdateFailedText);
    });
}

// Splits the chosen files into those without a history row and the history rows of the others (every row of
// a path that has several). The history is looked at through its paths first, so that choosing new files
// reads no whole rows.
bool MainFormController::FindProcessed(std::vector<UploadFile>& files, std::vector<UploadFile>& fresh,
                                       std::vector<UploadFile>& requeued) {
    std::vector<DB::UploadFilePath> known;
    if (!fileManager.GetFilePaths(known)) {
        ReportDatabaseError(ReadFailedText);
        return false;
    }
    std::unordered_set<std::string> processed;
    for (const DB::UploadFilePath& row : known) {
        if (row.upload_status >= ToInt(UploadStatus::Processed))
            processed.insert(row.path);
    }
    std::unordered_set<std::string> chosenAgain;
    for (UploadFile& file : files) {
        if (processed.contains(file.path))
            chosenAgain.insert(file.path);
        else
            fresh.push_back(std::move(file));
    }
    if (chosenAgain.empty())
        return true;
    std::vector<UploadFile> history;
    if (!ReadList(true, history))
        return false;
    for (UploadFile& row : history) {
        if (chosenAgain.contains(row.path))
            requeued.push_back(std::move(row));
    }
    return true;
}

// List commands

// A command's own read: a failure is reported every time, as the command the user asked for failed.
bool MainFormController::ReadList(bool history, std::vector<UploadFile>& rows) {
    rows = history ? fileManager.GetProcessedFiles() : fileManager.GetNotProcessedFiles();
    if (fileManager.GetLastError().empty())
        return true;
    ReportDatabaseError(ReadFailedText);
    return false;
}

std::vector<UploadFile> MainFormController::SelectFrom(bool history, const std::vector<std::int32_t>* ids) {
    std::vector<UploadFile> rows;
    if (!ReadList(history, rows))
        return {};
    return ids ? Select(rows, *ids) : rows;
}

std::vector<UploadFile> MainFormController::Select(const std::vector<UploadFile>& rows,
                                                   const std::vector<std::int32_t>& ids) {
    std::unordered_map<std::int32_t, const UploadFile*> byId;
    for (const UploadFile& row : rows)
        byId.emplace(row.id, &row);
    std::vector<UploadFile> selected;
    std::unordered_set<std::int32_t> taken;
    for (const std::int32_t id : ids) {
        const auto found = byId.find(id);
        if (found != byId.end() && taken.insert(id).second)
            selected.push_back(*found->second);
    }
    return selected;
}

void MainFormController::SaveTogether(std::vector<UploadFile> rows, const std::string& failure) {
    if (!rows.empty() && !fileManager.SaveFilesTogether(rows))
        ReportDatabaseError(failure);
}

void MainFormController::DeleteTogether(const std::vector<UploadFile>& rows) {
    if (!rows.empty() && !fileManager.DeleteFilesTogether(rows))
        ReportDatabaseError("Unable to delete file.");
}

// The rows were just read, so they are written back by their ids.
void MainFormController::SetStatus(std::vector<UploadFile> rows, std::int32_t status, bool resetFailures) {
    for (UploadFile& row : rows) {
        row.upload_status = status;
        if (resetFailures)
            row.num_failed_uploads = 0;
    }
    if (!rows.empty() && !fileManager.UpdateFilesTogether(rows))
        ReportDatabaseError(UpdateFailedText);
}

// Each command reads its list at its start and acts on the rows that are in it.
void MainFormController::RemovePending(const std::vector<std::int32_t>& ids) {
    Guard("Unable to delete file.", [&] { DeleteTogether(SelectFrom(false, &ids)); });
}

void MainFormController::ClearPending() {
    Guard("Unable to clear non processed files.", [&] {
        if (!fileManager.DeleteNotProcessed())
            ReportDatabaseError("Unable to clear non processed files.");
    });
}

void MainFormController::RemoveHistory(const std::vector<std::int32_t>& ids) {
    Guard("Unable to delete file.", [&] { DeleteTogether(SelectFrom(true, &ids)); });
}

void MainFormController::ClearHistory() {
    Guard("Unable to clear processed files.", [&] {
        if (!fileManager.DeleteProcessedAndFailed())
            ReportDatabaseError("Unable to clear processed files.");
    });
}

void MainFormController::ProcessAgain(const std::vector<std::int32_t>& ids) {
    Guard(UpdateFailedText, [&] { SetStatus(SelectFrom(true, &ids), ToInt(UploadStatus::Pending), true); });
}

void MainFormController::ProcessAllAgain() {
    Guard(UpdateFailedText,
          [&] { SetStatus(SelectFrom(true, nullptr), ToInt(UploadStatus::Pending), true); });
}

void MainFormController::DoNotUpload(const std::vector<std::int32_t>& ids) {
    Guard(UpdateFailedText,
          [&] { SetStatus(SelectFrom(false, &ids), ToInt(UploadStatus::DoNotUpload), false); });
}

void MainFormController::DoNotUploadAll() {
    Guard(UpdateFailedText,
          [&] { SetStatus(SelectFrom(false, nullptr), ToInt(UploadStatus::DoNotUpload), false); });
}

// Runs

void MainFormController::ProcessFiles(bool interactive) {
    if (IsProcessing() || IsToolRunning())
        return;
    if (!appData.project.process_parms.AnyProcessingSelected()) {
        if (interactive)
            WarningBox("No processing selected.");
        return;
    }
    Guard(UpdateFailedText, [&] {
        int missing = 0;
        fileManager.MarkMissingFilesFailed(missing);
        if (missing > 0 && interactive)
            WarningBox(Utils::FormatCount(missing, "file") + " cannot be found and will not be processed.");
        const int pending = fileManager.CountNotProcessed();
        if (!fileManager.GetLastError().empty()) {
            ReportDatabaseError(ReadFailedText);
            return;
        }
        if (pending == 0) {
            if (interactive)
                WarningBox("Please select some files to process.");
            return;
        }
        runByHand = interactive;
        stopAsked = false;
        // Why the last run stopped is not what this one does: it says its own when it ends.
        view->OnRunStatus("", false);
        // A run whose files all needed no step may have ended inside Start.
        if (mainProcess->Start() && mainProcess->IsRunning())
            view->OnProcessingStarted();
    });
}

void MainFormController::Stop(bool letCurrentFinish) {
    if (!IsProcessing())
        return;
    stopAsked = true;
    mainProcess->Stop(letCurrentFinish);
}

void MainFormController::StopForClose() {
    closeRequested = true;
    Stop(false);
    CancelTool();
}

bool MainFormController::IsProcessing() const {
    return mainProcess && mainProcess->IsRunning();
}

// The folder pass runs only while nothing else works in the survey folders. A file the pass found is first
// watched, and queued by a later pass once it has stopped changing: the pass found files when it watches
// one it did not watch before.
MainFormController::AutoProcessResult MainFormController::AutoProcess() {
    if (IsProcessing() || IsToolRunning())
        return AutoProcessResult::NothingNew;
    // Every queued file would be missing too, and be booked as failed.
    if (!ProjectFolderExists())
        return AutoProcessResult::NothingNew;
    bool pending = false;
    bool watchesNew = false;
    Guard(UpdateFailedText, [&] {
        std::unordered_set<std::string> watched;
        for (const Domain::PotentialUploadFile& file : autoProcessor->GetMonitoredFiles())
            watched.insert(file.path);
        autoProcessor->Run();
        const std::vector<Domain::PotentialUploadFile> now = autoProcessor->GetMonitoredFiles();
        watchesNew = std::any_of(now.begin(), now.end(), [&](const Domain::PotentialUploadFile& file) {
            return !watched.contains(file.path);
        });
        pending = fileManager.CountNotProcessed() > 0;
    });
    if (!pending)
        return watchesNew ? AutoProcessResult::NewFilesWatched : AutoProcessResult::NothingNew;
    ProcessFiles(false);
    return AutoProcessResult::FilesToProcess;
}

// A folder that cannot be examined counts as missing.
bool MainFormController::ProjectFolderExists() const {
    std::error_code error;
    return std::filesystem::is_directory(appData.project.project_root_dir, error);
}

std::string MainFormController::IntervalRangeText() {
    return "The interval must be 1 to " + std::to_string(MaxAutoProcessSeconds) + " seconds";
}

// The maximum holds for what is typed: a longer interval that a project file already holds keeps working.
std::string MainFormController::AutoProcessBlocker() const {
    const Domain::UploadProcessParms& parms = appData.project.process_parms;
    if (parms.auto_process_time_secs < 1)
        return IntervalRangeText();
    const std::string& root = appData.project.project_root_dir;
    if (root.empty())
        return "No project folder is set";
    if (!ProjectFolderExists())
        return "Project folder not found: " + root;
    return {};
}

// The main process's side

void MainFormController::ShowProgress(const std::string& text, int percent) {
    if (!closing)
        view->OnProgress(text, percent);
}

void MainFormController::ReportMessage(const std::string& text) {
    if (!text.empty())
        logger->Debug(text, 0);
}

void MainFormController::ClearProgress() {
    if (!closing)
        view->OnProgressComplete();
}

// A row the database refuses is logged and the run goes on; it stays as it was in the database.
void MainFormController::UpdateFile(UploadFile& file) {
    bool saved = false;
    std::string reason;
    try {
        saved = fileManager.SaveFile(file);
        reason = fileManager.GetLastError();
    } catch (const DB::SQLiteException& e) {
        reason = e.what();
    }
    if (!saved)
        Warn("Unable to update file." + (reason.empty() ? std::string() : "\n" + reason));
    if (!closing)
        view->OnFilesChanged();
}

int MainFormController::NumFilesToProcess() {
    return fileManager.CountNotProcessed();
}

UploadFile MainFormController::GetNextFile() {
    return fileManager.GetNextFileToProcess();
}

// The database's refusal is thrown, so that the run tells it from a row another run took.
bool MainFormController::ClaimFile(UploadFile& file, std::int32_t readStatus) {
    if (fileManager.ClaimFile(file, readStatus))
        return true;
    if (!fileManager.GetLastError().empty())
        throw App::Exception(fileManager.GetLastError());
    return false;
}

// A run that could not finish its queue says why until the next run starts.
void MainFormController::ProcessingComplete() {
    if (closing)
        return;
    if (stopAsked && !closeRequested && appData.project.process_parms.auto_process) {
        Info(AutoProcessGoesOnText);
        Info("");
    }
    const std::string& reason = mainProcess->GetStopReason();
    if (!reason.empty())
        view->OnRunStatus(reason, runByHand && !closeRequested);
    view->OnProcessingFinished();
}

} // namespace Gui
