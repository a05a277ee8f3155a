#pragma once

#include "db/MainDBDao.h"
#include "db/OrderedIdCache.h"
#include "engine/UploadProcessDefinitions.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace DB {
class MainDB;
}

namespace Domain {

// The engine's way into the database: the current project's row and its queued (Pending, Processing) and
// processed files. The manager keeps one connection open from its first operation on, with its settings
// applied and its statements prepared once, for as long as the file under the database path is the one it
// opened and its operations work; a file that was replaced or removed is opened afresh, and an operation that
// failed closes the connection, so the next one starts clean. When the database reports errors, or a
// statement fails (a file locked by another program for longer than a few seconds, a damaged file), the
// operation answers false, 0, the default record or an empty list, and GetLastError says why. A failed open
// of the file throws DB::SQLiteException. Used on one thread (the GUI thread).
class UploadFileManager {
public:
    UploadFileManager();
    ~UploadFileManager();
    // A copy has the path, the project and the cached list positions, and opens a connection of its own.
    UploadFileManager(const UploadFileManager& other);
    UploadFileManager& operator=(const UploadFileManager& other);

    // Holds the writes of the manager's operations, from its making to Commit, in one transaction, so that a
    // folder pass that queues many files pays one commit. A single row's failure inside it stays that
    // operation's, but one of the all-or-none operations (SaveFiles, UpdateFilesTogether, DeleteFilesTogether)
    // that fails takes the whole batch with it; a batch that goes without Commit, or whose commit fails, keeps
    // none of its writes.
    class WriteBatch {
    public:
        // Throws DB::SQLiteException as an operation does when the file cannot be opened at all.
        explicit WriteBatch(UploadFileManager& manager);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;
        // True when the writes reached the file (or there was no database to write to, which each write
        // reported itself); GetLastError of the manager says why not.
        bool Commit();

    private:
        UploadFileManager& manager;
        bool active = false;
    };

    // Selects the project's row by name, inserting it when missing. The project stays as it was on failure.
    bool SetProject(const std::string& dbPath, const std::string& name);
    const UploadProject& GetProject() const { return project; }
    const std::string& GetDbPath() const { return dbPath; }

    // Sets file.project_id; updates the project's row that has file.path (taking its id into file.id), or
    // inserts the file and takes the new id. A row that already holds every field of file is left as it is,
    // which costs no commit.
    bool SaveFile(UploadFile& file);
    // Saves a copy of each file, all of them even after a failure, in one open of the database; true when
    // every save succeeded.
    bool SaveFiles(const std::vector<UploadFile>& files);
    // Takes the row file.id for processing in one statement: sets it Processing, with no error text and no
    // uploaded size, only while its status is still readStatus, so that of two runs that read the same row
    // only one gets it. True, with file updated to match, when this call changed the row.
    bool ClaimFile(UploadFile& file, std::int32_t readStatus);
    // Saves a copy of each file in order in one transaction: all of them, or none when one cannot be saved
    // (the database is then left as it was). One commit however many rows, so a command on thousands of
    // rows costs little more than one on a single row.
    bool SaveFilesTogether(const std::vector<UploadFile>& files);
    // Writes each file over the project's row with its id, in one transaction: all or none. For rows just
    // read from the database; an id no row has any more changes nothing.
    bool UpdateFilesTogether(const std::vector<UploadFile>& files);
    // Deletes the project's row with file.path; true also when there is none.
    bool DeleteFile(const UploadFile& file);
    // Deletes the project's rows with the files' paths in one transaction: all of them or none.
    bool DeleteFilesTogether(const std::vector<UploadFile>& files);
    bool FileExists(const std::string& path);
    bool DeleteNotProcessed();
    bool DeleteProcessed();
    // Deletes the history but for the rows marked "Do not upload", which keep their files out of the queue.
    bool DeleteProcessedAndFailed();

    int CountNotProcessed();
    int CountProcessed();
    int CountFailed();

    // These answer the default record (id 0, empty path) when there is no such row.
    UploadFile GetFileByPath(const std::string& path);
    // The queued file with the oldest modified date.
    UploadFile GetNextFileToProcess();
    // Positions from 0 in the lists' order: oldest modified date first, equal dates by id.
    UploadFile GetNotProcessedAt(int index);
    UploadFile GetProcessedAt(int index);
    // Up to `count` rows from position `first` on, in the same order, read in one open of the database: a
    // list fetches the rows of a screen together.
    std::vector<UploadFile> GetNotProcessedRange(int first, int count);
    std::vector<UploadFile> GetProcessedRange(int first, int count);

    // Oldest modified date first, equal dates by id.
    std::vector<UploadFile> GetNotProcessedFiles();
    std::vector<UploadFile> GetProcessedFiles();
    std::vector<UploadFile> GetFailedFiles();
    // Path and status of every row of the project, read with one open and one query, so that a folder scan
    // can test its files without a database open each. Unlike the lists above it tells a failure from an
    // empty project: false (rows empty or partial) when the database reports errors or the query fails.
    bool GetFilePaths(std::vector<DB::UploadFilePath>& rows);

    // The project's Processed rows with only the fields a folder pass compares with the disk: path, size,
    // modified date and type (the others at their defaults), read with one open and one query. False (rows
    // empty or partial) when the database reports errors or the query fails.
    bool GetUploadedFiles(std::vector<UploadFile>& rows);

    // Marks every queued file that is no longer on disk as Failed ("File could not be found.", one more
    // failure unless it was found missing before and not tried since) and adds one to count for each; true
    // when none was missing.
    bool MarkMissingFilesFailed(int& count);

    // Why the last operation failed: the database's errors or the failed statement's text, which names the
    // file and SQLite's reason; empty after an operation that worked.
    const std::string& GetLastError() const { return lastError; }

private:
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };

    template <class Result, class Work> Result WithDatabase(int mode, Result onError, Work&& work);
    DB::MainDB* OpenDatabase(int mode);
    bool IsOpenFileCurrent() const;
    void CloseDatabase();
    template <class Work> bool Attempt(int mode, Work&& work);
    template <class Work> bool InOneTransaction(Work&& work);
    bool SaveIn(DB::MainDB& db, UploadFile& file) const;
    UploadFile FileAt(DB::MainDB& db, DB::OrderedIdCache& cache, bool processed, int index);
    std::vector<UploadFile> FilesAt(DB::MainDB& db, DB::OrderedIdCache& cache, bool processed, int first,
                                    int count);

    std::string dbPath;
    std::string lastError;
    std::unique_ptr<DB::MainDB> database;
    FileIdentity openedFile;
    bool inBatch = false;
    UploadProject project;
    DB::OrderedIdCache queueIds;
    DB::OrderedIdCache historyIds;
};

} // namespace Domain
