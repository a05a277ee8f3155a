#pragma once

#include "engine/UploadProcessDefinitions.h"
#include "utils/FileAttr.h"
#include "utils/ProgramFiles.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class Logger;

namespace App {
struct KVNProject;
}

namespace Domain {

class UploadFileManager;

// One auto-processing pass over the current project's survey folders. A file that is not yet in the database
// is watched in memory and queued as a Pending row once a later pass sees it with the same size and the same
// modification time (on Linux a file being written can always be opened, so opening proves nothing). The
// line-list file is queued on the first pass and whenever it has been written since it was last queued, and
// failed rows below the project's retry limit go back to Pending. A processed file whose size or
// modification time has changed since it was queued is watched again like a new file and queued again once
// it has stopped changing, so the rest of a survey file that grew after its upload is sent too. The zip
// step's archives (ZippedFileSuffix) are never queued, and the temporary files that a killed run left in the
// survey folders are removed at the start of every pass, so Run must only be called while no processing run
// or tool writes into those folders.
//
// A file in the folders that a link leads out of the project folder (or a file in a folder linked from
// outside) is never queued and is named once in a warning, as long as it stays so; so is one of the program's
// own files (Utils::ProgramFiles: its settings, projects, database, log, ...), under whatever name or link it
// is found, and a line-list file that is one of them. A stable file that cannot be read stays watched until
// it can be; a warning names it once, and again only after it was readable in between. So is a folder of the
// Other tree that cannot be read, whose files cannot even be seen.
//
// Database failures are logged as warnings: a failed save leaves the pass going, a failed read of the
// project's rows ends it. Only DB::SQLiteException from a database file that cannot be opened at all leaves
// Run, as it leaves every operation of the file manager. GUI thread only.
class AutoProcessor {
public:
    // None of them is owned; the project is read afresh at every pass. A null logger logs nothing.
    AutoProcessor(const App::KVNProject* project, UploadFileManager* fileManager, Logger* logger);

    void Run();

    // The files seen by earlier passes and not yet queued, in path order.
    std::vector<PotentialUploadFile> GetMonitoredFiles() const;

    // Path and status of every row of the project, as a pass reads them at its start.
    using KnownFiles = std::unordered_map<std::string, std::int32_t>;

private:
    // What one pass knows; dropped at its end.
    struct Pass {
        KnownFiles knownFiles;
        // Entry names of each archive, read once per pass however many extensions look at it.
        std::unordered_map<std::string, std::vector<std::string>> archiveEntries;
        std::vector<PotentialUploadFile> found;
        // A pass looks at each path once: an archive holding a P1/90 and a P1/11 file is found for both
        // extensions, and must not count as two passes that saw the same size.
        std::unordered_set<std::string> foundArchives;
        // Processed rows by path, until the folder listing has compared them with the disk.
        std::unordered_map<std::string, UploadFile> uploaded;
        // The project folder with its links resolved; "" when there is none to hold files.
        std::string realRoot;
        // The program's own files as they are at the start of the pass.
        Utils::ProgramFiles programFiles;
    };
    struct ScanRow;
    using Monitored = std::unordered_map<std::string, PotentialUploadFile>;

    void RemoveAbandonedFiles();
    bool ReadKnownFiles(Pass& pass);

    void ScanFolders(Pass& pass);
    void ScanFolder(const ScanRow& row, Pass& pass);
    void ReportUnreadableFolders(const std::vector<std::string>& unreadable);
    bool TakeUploadedFile(const Utils::FileAttr& entry, Pass& pass);
    void WatchChangedUpload(const UploadFile& row, const Utils::FileAttr& entry, Pass& pass);
    void AddArchives(const std::vector<Utils::FileAttr>& archives, const std::string& extension,
                     std::int32_t type, Pass& pass);
    const std::vector<std::string>& ArchiveEntries(const std::string& archive, Pass& pass);
    void AddPotentialFile(const Utils::FileAttr& record, std::int32_t type, Pass& pass);
    bool LeadsOutOfProject(const std::string& path, const Pass& pass);
    bool IsProgramFile(const std::string& path, const Utils::ProgramFiles& programFiles);
    bool Refused(bool allowed, const std::string& path, std::unordered_set<std::string>& reported,
                 const char* text);
    static bool IsZippedVersion(const std::string& path, const Pass& pass);
    bool IsDroppedZippedVersion(const std::string& path, const Pass& pass);
    void DropZippedVersions(std::vector<PotentialUploadFile>& list, const Pass& pass);
    void DropZippedVersions(const Pass& pass);
    void CheckPotentialFiles(Pass& pass);
    void CheckMonitoredFile(Monitored::iterator monitored, const PotentialUploadFile& found, Pass& pass,
                            std::unordered_set<std::string>& skipped);
    void QueueMonitoredFile(Monitored::iterator monitored, Pass& pass,
                            std::unordered_set<std::string>& skipped);
    void StartMonitoring(PotentialUploadFile&& found);
    void WaitUntilReadable(const std::string& path);
    void CheckLineListFile(const Pass& pass);
    void QueueLineListFile(const std::string& path, const Utils::FileAttr& record);
    void RetryFailedUploads();

    void Debug(std::string_view text, int indent = 0) const;
    void Info(const std::string& text, int indent = 0) const;
    void Warn(const std::string& text, int indent = 0) const;

    const App::KVNProject* project;
    UploadFileManager* fileManager;
    Logger* logger;
    // Keyed by path: a pass compares every found file with its entry without walking the whole list.
    Monitored monitoredFiles;
    // Files and folders named in a warning, so that each is named once: links out of the project, the
    // program's own files, stable files that could not be read, and Other folders that could not be read.
    std::unordered_set<std::string> reportedOutside;
    std::unordered_set<std::string> reportedProgramFiles;
    std::unordered_set<std::string> reportedUnreadable;
    std::unordered_set<std::string> reportedUnreadableFolders;
    bool lineListSeen = false;
    Utils::FileAttr lineListAttr;
};

} // namespace Domain
