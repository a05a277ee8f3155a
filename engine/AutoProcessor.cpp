#include "engine/AutoProcessor.h"

#include "app/Logger.h"
#include "app/ZipPaths.h"
#include "db/MainDBDao.h"
#include "engine/KVNProject.h"
#include "engine/UploadFileManager.h"
#include "utils/ControlChars.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/PendingFile.h"
#include "utils/RealPaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace Domain {

namespace {

constexpr char ZippedVersionText[] = "File will not be processed because it is a zipped version of a file "
                                     "that is being or has been processed.";
constexpr char SaveFailedText[] = "DB Access Failed: unable to update file.";
constexpr char AnyExtension[] = "*";
constexpr char OutsideText[] =
    "File will not be processed because it is a link to a file outside the project folder:";
constexpr char ProgramFileText[] =
    "File will not be processed because it is one of the program's own files, which are never sent:";
constexpr char UnreadableText[] = "Monitored file cannot be read, it waits until it can be:";
constexpr char UnreadableFolderText[] = "Folder cannot be read, the files in it wait until it can be:";

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Every status the database keeps is waiting (Pending, Processing) or done (Processed, Failed, Do not
// upload).
bool IsWaitingOrDone(std::int32_t status) {
    return status >= ToInt(UploadStatus::Pending) && status <= ToInt(UploadStatus::DoNotUpload);
}

bool CanOpenForReading(const std::string& path) {
    std::FILE* file = Utils::OpenFile(path, "rb");
    const bool opened = file != nullptr;
    Utils::CloseFile(file);
    return opened;
}

} // namespace

struct AutoProcessor::ScanRow {
    bool upload = false;
    std::string folder;
    std::vector<std::string> extensions;
    std::int32_t type = 0;
    bool recursive = false;
};

AutoProcessor::AutoProcessor(const App::KVNProject* project, UploadFileManager* fileManager, Logger* logger)
    : project(project), fileManager(fileManager), logger(logger) {}

void AutoProcessor::Run() {
    Debug("");
    Debug("AUTOPROCESSING START");
    Debug("Checking for new files.");
    RemoveAbandonedFiles();
    Pass pass;
    if (ReadKnownFiles(pass)) {
        ScanFolders(pass);
        DropZippedVersions(pass.found, pass);
        DropZippedVersions(pass);
        // The rows the pass queues reach the disk in one commit, not one each.
        UploadFileManager::WriteBatch batch(*fileManager);
        CheckPotentialFiles(pass);
        const UploadProcessParms& parms = project->process_parms;
        if (parms.p2_run_line_list_upload)
            CheckLineListFile(pass);
        if (parms.retry_failed_uploads)
            RetryFailedUploads();
        if (!batch.Commit())
            Warn(SaveFailedText);
    }
    Debug("AUTOPROCESSING COMPLETE");
    Debug("");
}

std::vector<PotentialUploadFile> AutoProcessor::GetMonitoredFiles() const {
    std::vector<PotentialUploadFile> files;
    files.reserve(monitoredFiles.size());
    for (const auto& entry : monitoredFiles)
        files.push_back(entry.second);
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return files;
}

// The steps write into the typed folders and beside the line list; the other folder is never written to.
// The line list itself is read, whatever its name.
void AutoProcessor::RemoveAbandonedFiles() {
    std::vector<std::string> folders;
    if (!project->project_root_dir.empty())
        folders = {project->P2Folder(), project->P1Folder(), project->SPSFolder()};
    const std::string& lineList = project->process_parms.p2_line_list_file_path;
    const std::string lineListFolder = Utils::GetFolder(lineList);
    if (!lineListFolder.empty())
        folders.push_back(lineListFolder);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) {
        for (const std::string& path : Utils::RemoveAbandonedPendingFiles(folder, {lineList})) {
            Info(Utils::RemovedPendingFileText);
            Info(path, 4);
        }
    }
}

// One read of the project's rows serves every listed file. Without it nothing can tell a new file from an
// uploaded one, so the pass goes no further.
bool AutoProcessor::ReadKnownFiles(Pass& pass) {
    std::vector<DB::UploadFilePath> rows;
    if (!fileManager->GetFilePaths(rows)) {
        Warn("DB Access Failed: unable to read the project's files.");
        return false;
    }
    pass.knownFiles.reserve(rows.size());
    for (DB::UploadFilePath& row : rows)
        pass.knownFiles.emplace(std::move(row.path), row.upload_status);
    // A row without a modification time says nothing to compare the disk with; the line list has rules of
    // its own.
    std::vector<UploadFile> uploaded;
    if (!fileManager->GetUploadedFiles(uploaded))
        Warn("DB Access Failed: unable to read the project's uploaded files.");
    pass.uploaded.reserve(uploaded.size());
    for (UploadFile& row : uploaded) {
        if (row.modified_date.Value() != 0 && row.upload_file_type != ToInt(UploadFileType::P2LineList))
            pass.uploaded.emplace(row.path, std::move(row));
    }
    return true;
}

void AutoProcessor::ScanFolders(Pass& pass) {
    if (!project->project_root_dir.empty())
        pass.realRoot = Utils::GetRealPath(project->project_root_dir);
    pass.programFiles = Utils::CurrentProgramFiles();
    const UploadProcessParms& parms = project->process_parms;
    const ScanRow rows[] = {
        {parms.p2_run_upload, project->P2Folder(), {"p294", "p211"}, ToInt(UploadFileType::P2), false},
        {parms.p1_run_upload, project->P1Folder(), {"p190", "p111"}, ToInt(UploadFileType::P1), false},
        {parms.sps_run_upload, project->SPSFolder(), {"s", "r"}, ToInt(UploadFileType::SPS), false},
        {parms.other_run_upload, project->OtherFolder(), {AnyExtension}, ToInt(UploadFileType::Other), true},
    };
    for (const ScanRow& row : rows) {
        if (row.upload)
            ScanFolder(row, pass);
    }
}

// The folder is listed once for all of the row's extensions and for its archives. Only the Other row goes
// into sub-folders, and its one extension "*" takes the archives as files of their own.
void AutoProcessor::ScanFolder(const ScanRow& row, Pass& pass) {
    std::vector<std::string> masks;
    for (const std::string& extension : row.extensions)
        masks.push_back("*." + extension);
    if (!row.recursive)
        masks.push_back("*.zip");
    // Known paths are never examined but for uploaded files, which are compared with their rows: a pass costs
    // one name listing plus one stat per new or uploaded file.
    const auto known = [&](const std::string& path) {
        return (pass.knownFiles.contains(path) && !pass.uploaded.contains(path)) ||
               path.ends_with(ZippedFileSuffix);
    };
    std::vector<std::string> unreadable;
    std::vector<Utils::FileAttr> listing = Utils::ListFiles(
        row.folder, {masks, row.recursive, true, known, row.recursive ? &unreadable : nullptr});
    if (row.recursive)
        ReportUnreadableFolders(unreadable);
    std::erase_if(listing, [&](const Utils::FileAttr& entry) {
        return TakeUploadedFile(entry, pass) || IsProgramFile(entry.FullPath, pass.programFiles) ||
               LeadsOutOfProject(entry.FullPath, pass);
    });
    std::vector<Utils::FileAttr> archives;
    if (!row.recursive) {
        std::copy_if(listing.begin(), listing.end(), std::back_inserter(archives),
                     [](const Utils::FileAttr& entry) { return App::IsZipFile(entry.Name); });
    }
    for (size_t i = 0; i < row.extensions.size(); ++i) {
        Debug("Checking for " + row.extensions[i] + " files in folder:");
        Debug(row.folder, 4);
        for (const Utils::FileAttr& entry : listing) {
            if (Utils::MatchesMask(entry.Name, masks[i]))
                AddPotentialFile(entry, row.type, pass);
        }
        if (row.extensions[i] != AnyExtension)
            AddArchives(archives, row.extensions[i], row.type, pass);
    }
}

// Files in a folder that cannot be read would wait unseen for ever. Each folder is named once, and again only
// after a listing that could read it.
void AutoProcessor::ReportUnreadableFolders(const std::vector<std::string>& unreadable) {
    const std::unordered_set<std::string> now(unreadable.begin(), unreadable.end());
    std::erase_if(reportedUnreadableFolders,
                  [&](const std::string& folder) { return !now.contains(folder); });
    for (const std::string& folder : unreadable) {
        if (reportedUnreadableFolders.insert(folder).second) {
            Warn(UnreadableFolderText);
            Warn(folder, 4);
        }
    }
}

// A processed file that changed on disk is watched again from this pass on. It is compared here, with the
// record the folder listing made of it, and goes no further in the pass either way.
bool AutoProcessor::TakeUploadedFile(const Utils::FileAttr& entry, Pass& pass) {
    const auto row = pass.uploaded.find(entry.FullPath);
    if (row == pass.uploaded.end())
        return false;
    const bool changed =
        entry.Size != row->second.size || !SameFileTime(entry.LastWriteTime, row->second.modified_date);
    // One of the program's own files that was sent before it was known as one is not sent again.
    if (changed && !IsProgramFile(entry.FullPath, pass.programFiles) &&
        !LeadsOutOfProject(entry.FullPath, pass))
        WatchChangedUpload(row->second, entry, pass);
    pass.uploaded.erase(row);
    return true;
}

void AutoProcessor::WatchChangedUpload(const UploadFile& row, const Utils::FileAttr& entry, Pass& pass) {
    PotentialUploadFile found;
    found.path = entry.FullPath;
    found.last_write_time = entry.LastWriteTime;
    found.size = entry.Size;
    found.upload_file_type = row.upload_file_type;
    if (monitoredFiles.contains(found.path)) {
        pass.found.push_back(std::move(found));
        return;
    }
    Info("Uploaded file has changed since it was processed, it will be processed again once it stops "
         "changing:");
    Info(found.path, 4);
    found.previous_size = found.size;
    const std::string path = found.path;
    monitoredFiles.emplace(path, std::move(found));
}

// An archive stands for the survey files it holds and is watched under its own path and record.
void AutoProcessor::AddArchives(const std::vector<Utils::FileAttr>& archives, const std::string& extension,
                                std::int32_t type, Pass& pass) {
    for (const Utils::FileAttr& archive : archives) {
        if (pass.foundArchives.contains(archive.FullPath))
            continue;
        const std::vector<std::string>& entries = ArchiveEntries(archive.FullPath, pass);
        const bool holdsType = std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
            return LowerAscii(Utils::GetExtension(entry)) == extension;
        });
        if (holdsType && pass.foundArchives.insert(archive.FullPath).second)
            AddPotentialFile(archive, type, pass);
    }
}

const std::vector<std::string>& AutoProcessor::ArchiveEntries(const std::string& archive, Pass& pass) {
    auto found = pass.archiveEntries.find(archive);
    if (found == pass.archiveEntries.end())
        found = pass.archiveEntries.emplace(archive, App::ListZipEntries(archive)).first;
    return found->second;
}

void AutoProcessor::AddPotentialFile(const Utils::FileAttr& record, std::int32_t type, Pass& pass) {
    PotentialUploadFile file;
    file.path = record.FullPath;
    file.last_write_time = record.LastWriteTime;
    file.size = record.Size;
    file.upload_file_type = type;
    pass.found.push_back(std::move(file));
}

// Only the files a pass would watch are resolved, not every file it lists. A file that is gone meanwhile
// resolves to nothing and is judged at the next pass.
bool AutoProcessor::LeadsOutOfProject(const std::string& path, const Pass& pass) {
    if (pass.realRoot.empty())
        return false;
    const std::string real = Utils::GetRealPath(path);
    return Refused(real.empty() || Utils::IsWithinFolder(real, pass.realRoot), path, reportedOutside,
                   OutsideText);
}

bool AutoProcessor::IsProgramFile(const std::string& path, const Utils::ProgramFiles& programFiles) {
    return Refused(!programFiles.Holds(path), path, reportedProgramFiles, ProgramFileText);
}

// A refused file is named once while it stays refused; one whose place a link took while it was watched is
// not watched any more.
bool AutoProcessor::Refused(bool allowed, const std::string& path, std::unordered_set<std::string>& reported,
                            const char* text) {
    if (allowed) {
        reported.erase(path);
        return false;
    }
    monitoredFiles.erase(path);
    if (reported.insert(path).second) {
        Warn(text);
        Warn(path, 4);
    }
    return true;
}

// "<path>.zip" of a waiting or done row whose path is not an archive itself.
bool AutoProcessor::IsZippedVersion(const std::string& path, const Pass& pass) {
    constexpr std::string_view suffix = ".zip";
    if (!path.ends_with(suffix))
        return false;
    const std::string original = path.substr(0, path.size() - suffix.size());
    const auto row = pass.knownFiles.find(original);
    return row != pass.knownFiles.end() && IsWaitingOrDone(row->second) && !App::IsZipFile(original);
}

bool AutoProcessor::IsDroppedZippedVersion(const std::string& path, const Pass& pass) {
    if (!IsZippedVersion(path, pass))
        return false;
    Debug(ZippedVersionText);
    Debug(path, 4);
    return true;
}

void AutoProcessor::DropZippedVersions(std::vector<PotentialUploadFile>& list, const Pass& pass) {
    std::erase_if(list,
                  [&](const PotentialUploadFile& file) { return IsDroppedZippedVersion(file.path, pass); });
}

void AutoProcessor::DropZippedVersions(const Pass& pass) {
    std::erase_if(monitoredFiles,
                  [&](const auto& entry) { return IsDroppedZippedVersion(entry.first, pass); });
}

void AutoProcessor::CheckPotentialFiles(Pass& pass) {
    // Archives of files queued in this pass; the database learns of them only as the pass goes.
    std::unordered_set<std::string> skipped;
    for (PotentialUploadFile& found : pass.found) {
        Debug("Checking potential file:");
        Debug(found.path, 4);
        if (skipped.contains(found.path)) {
            Info(ZippedVersionText);
            Info(found.path, 4);
            continue;
        }
        const auto monitored = monitoredFiles.find(found.path);
        if (monitored == monitoredFiles.end()) {
            StartMonitoring(std::move(found));
            continue;
        }
        Debug("Checking monitored file:");
        Debug(monitored->first, 4);
        CheckMonitoredFile(monitored, found, pass, skipped);
    }
}

// Stable means the same size and the same modification time as at the previous pass; a file rewritten in
// place keeps its size, and a file being copied can be opened all along.
void AutoProcessor::CheckMonitoredFile(Monitored::iterator monitored, const PotentialUploadFile& found,
                                       Pass& pass, std::unordered_set<std::string>& skipped) {
    PotentialUploadFile& file = monitored->second;
    const bool changed = found.size != file.previous_size || found.last_write_time != file.last_write_time;
    if (found.size != file.previous_size) {
        file.previous_size = found.size;
        Debug("Monitored file size has changed, monitoring will continue.");
    } else if (changed) {
        Debug("Monitored file has been written since the last check, monitoring will continue.");
    }
    file.last_write_time = found.last_write_time;
    if (changed) {
        // Readable in between: the next time it cannot be read is worth a warning again.
        if (reportedUnreadable.contains(file.path) && CanOpenForReading(file.path))
            reportedUnreadable.erase(file.path);
    } else if (!CanOpenForReading(file.path)) {
        WaitUntilReadable(file.path);
    } else {
        reportedUnreadable.erase(file.path);
        QueueMonitoredFile(monitored, pass, skipped);
    }
}

// A file that nobody may read (its mode, its owner) would otherwise wait silently for ever; one still being
// copied is readable on Linux, so the warning rarely names a file that only needs time.
void AutoProcessor::WaitUntilReadable(const std::string& path) {
    if (reportedUnreadable.insert(path).second) {
        Warn(UnreadableText);
        Warn(path, 4);
        return;
    }
    Debug("Unable to open monitored file, it may still be being copied, or is open in another application:");
    Debug(path, 4);
}

void AutoProcessor::QueueMonitoredFile(Monitored::iterator monitored, Pass& pass,
                                       std::unordered_set<std::string>& skipped) {
    const PotentialUploadFile& watched = monitored->second;
    UploadFile file;
    file.path = watched.path;
    file.size = watched.previous_size;
    // The time of the write that the last two passes agreed on.
    file.modified_date = watched.last_write_time;
    file.upload_file_type = watched.upload_file_type;
    file.upload_status = ToInt(UploadStatus::Pending);
    Info("Monitored file has not changed size, this will now be processed:");
    Info(file.path, 4);
    const bool saved = fileManager->SaveFile(file);
    if (!saved)
        Warn(SaveFailedText);
    // A failed save is found again as a new file by the next pass.
    monitoredFiles.erase(monitored);
    if (App::IsZipFile(file.path))
        return;
    const std::string zipped = file.path + ".zip";
    skipped.insert(zipped);
    if (!saved)
        return;
    pass.knownFiles.insert_or_assign(file.path, file.upload_status);
    if (const auto zippedVersion = monitoredFiles.find(zipped); zippedVersion != monitoredFiles.end()) {
        Debug(ZippedVersionText);
        Debug(zipped, 4);
        monitoredFiles.erase(zippedVersion);
    }
}

void AutoProcessor::StartMonitoring(PotentialUploadFile&& found) {
    found.previous_size = found.size;
    const std::string& path = monitoredFiles.insert_or_assign(found.path, std::move(found)).first->first;
    Info("Found new file, this will be monitored for size changes:");
    Info(path, 4);
}

void AutoProcessor::CheckLineListFile(const Pass& pass) {
    Debug("Checking for line list file.");
    const std::string path = project->process_parms.p2_line_list_file_path;
    if (!Utils::FileExists(path) || IsProgramFile(path, pass.programFiles))
        return;
    Debug("Found line list file:");
    Debug(path, 4);
    const Utils::FileAttr record = Utils::GetFileAttr(path);
    std::string decision = "Line list file will be uploaded.";
    if (lineListSeen) {
        if (record.LastWriteTime <= lineListAttr.LastWriteTime) {
            Debug("Line list file has not changed since last upload, it will not be uploaded again.");
            return;
        }
        decision = "Line list file has changed since last upload, it will be uploaded again.";
    }
    lineListAttr = record;
    Debug(decision);
    lineListSeen = true;
    QueueLineListFile(path, record);
}

// A row that is queued again describes the file as it is now: its size and time, not those of the upload
// before.
void AutoProcessor::QueueLineListFile(const std::string& path, const Utils::FileAttr& record) {
    UploadFile file = fileManager->GetFileByPath(path);
    if (file.id == 0) {
        file = UploadFile{};
        file.path = path;
        file.upload_file_type = ToInt(UploadFileType::P2LineList);
    }
    file.size = record.Size;
    file.modified_date = record.LastWriteTime;
    file.upload_status = ToInt(UploadStatus::Pending);
    if (!fileManager->SaveFile(file))
        Warn(SaveFailedText);
}

void AutoProcessor::RetryFailedUploads() {
    const std::int32_t allowed = project->process_parms.num_upload_failures_allowed;
    for (UploadFile& file : fileManager->GetFailedFiles()) {
        if (file.num_failed_uploads >= allowed)
            continue;
        Debug("Retrying file with failed upload:");
        Debug(file.path, 4);
        file.upload_status = ToInt(UploadStatus::Pending);
        if (!fileManager->SaveFile(file))
            Warn(SaveFailedText);
    }
}

// Most passes run without verbose logging: their debug texts are never made. An indented line is a path on
// its own: a line feed in the name must not start a line of its own.
void AutoProcessor::Debug(std::string_view text, int indent) const {
    if (logger && logger->IsDebugEnabled())
        logger->Debug(indent > 0 ? Utils::EscapeControlChars(text) : std::string(text), indent);
}

void AutoProcessor::Info(const std::string& text, int indent) const {
    if (logger)
        logger->Info(indent > 0 ? Utils::EscapeControlChars(text) : text, indent);
}

void AutoProcessor::Warn(const std::string& text, int indent) const {
    if (logger)
        logger->Warn(indent > 0 ? Utils::EscapeControlChars(text) : text, indent);
}

} // namespace Domain
