#include "engine/UploadFileManager.h"

#include "db/MainDB.h"
#include "db/MainDBFilters.h"
#include "db/SQLiteTransaction.h"
#include "utils/Exception.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include <sys/stat.h>

namespace Domain {

namespace {

// Near the top of a list an offset query costs no more than a lookup by id; deeper, the cached ids save a
// scan of every row before the position.
constexpr int DirectPositions = 256;

constexpr char MissingFileText[] = "File could not be found.";

std::string ListFilter(std::int32_t projectId, bool processed, bool limit, int offset) {
    if (processed)
        return DB::UploadFilesProcessedFilter(projectId, true, limit, offset);
    return DB::UploadFilesNotProcessedFilter(projectId, true, limit, offset);
}

// The rows with the ids, in the order of the ids; rows that are gone are left out.
std::vector<UploadFile> RowsById(DB::UploadFileDao& dao, const std::vector<std::int32_t>& ids) {
    if (ids.empty())
        return {};
    std::string where = "where id in (";
    for (std::size_t i = 0; i < ids.size(); ++i)
        where += (i ? "," : "") + std::to_string(ids[i]);
    std::vector<UploadFile> rows;
    dao.SelectAll(rows, where + ")");
    std::unordered_map<std::int32_t, UploadFile*> byId;
    for (UploadFile& row : rows)
        byId.emplace(row.id, &row);
    std::vector<UploadFile> ordered;
    for (const std::int32_t id : ids) {
        if (const auto found = byId.find(id); found != byId.end())
            ordered.push_back(std::move(*found->second));
    }
    return ordered;
}

bool IsMissing(const std::string& path) {
    std::error_code error;
    // A file that cannot be examined (no permission) is not reported as missing.
    return !std::filesystem::exists(path, error) && !error;
}

} // namespace

UploadFileManager::UploadFileManager() = default;
UploadFileManager::~UploadFileManager() = default;

UploadFileManager::UploadFileManager(const UploadFileManager& other)
    : dbPath(other.dbPath), lastError(other.lastError), project(other.project), queueIds(other.queueIds),
      historyIds(other.historyIds) {}

UploadFileManager& UploadFileManager::operator=(const UploadFileManager& other) {
    if (this != &other) {
        CloseDatabase();
        dbPath = other.dbPath;
        lastError = other.lastError;
        project = other.project;
        queueIds = other.queueIds;
        historyIds = other.historyIds;
    }
    return *this;
}

UploadFileManager::WriteBatch::WriteBatch(UploadFileManager& manager) : manager(manager) {
    if (manager.inBatch)
        return; // the outer batch holds the writes
    manager.lastError.clear();
    DB::MainDB* const db = manager.OpenDatabase(DB::SQLite::ReadWrite);
    if (!db)
        return;
    try {
        db->GetConnection()->BeginTransaction(true);
    } catch (const App::Exception& error) {
        manager.lastError = error.what();
        manager.CloseDatabase();
        return;
    }
    manager.inBatch = active = true;
}

UploadFileManager::WriteBatch::~WriteBatch() {
    if (!active)
        return;
    manager.inBatch = false;
    manager.database->GetConnection()->RollbackTransaction();
}

bool UploadFileManager::WriteBatch::Commit() {
    if (!active)
        return true;
    active = false;
    manager.inBatch = false;
    try {
        manager.database->GetConnection()->LimitLockWaits(DB::SQLiteDB::LockWaitLimit);
        manager.database->EndTransaction();
        return true;
    } catch (const App::Exception& error) {
        manager.lastError = error.what();
        manager.CloseDatabase();
        return false;
    }
}

// The open connection while the file under the path is still the one it opened. A read of a file that does
// not exist gets the read-only open's answer, so that it creates nothing. A database that reports errors is
// not kept: none, with lastError saying why.
DB::MainDB* UploadFileManager::OpenDatabase(int mode) {
    if (database && (inBatch || IsOpenFileCurrent())) {
        // Each operation may wait as long for other programs' locks as a fresh connection would.
        database->GetConnection()->LimitLockWaits(DB::SQLiteDB::LockWaitLimit);
        return database.get();
    }
    CloseDatabase();
    std::error_code error;
    const bool readMissing = mode == DB::SQLite::ReadOnly && !std::filesystem::exists(dbPath, error);
    auto opened =
        std::make_unique<DB::MainDB>(dbPath, readMissing ? DB::SQLite::ReadOnly : DB::SQLite::ReadWrite);
    if (opened->HasErrors()) {
        lastError = opened->GetErrorsText();
        lastError.pop_back();
        return nullptr;
    }
    struct stat status {};
    if (::stat(dbPath.c_str(), &status) == 0)
        openedFile = {status.st_dev, status.st_ino};
    database = std::move(opened);
    return database.get();
}

// While the connection holds the file open, a new file under the path cannot have its inode.
bool UploadFileManager::IsOpenFileCurrent() const {
    struct stat status {};
    return ::stat(dbPath.c_str(), &status) == 0 && FileIdentity{status.st_dev, status.st_ino} == openedFile;
}

void UploadFileManager::CloseDatabase() {
    database.reset();
    openedFile = {};
}

// Runs work on the open database; work runs only when the database reports no errors. A statement that
// failed on the way makes the answer the error answer (a list cut short by a read error is no list) and
// closes the connection.
template <class Result, class Work>
Result UploadFileManager::WithDatabase(int mode, Result onError, Work&& work) {
    lastError.clear();
    DB::MainDB* const db = OpenDatabase(mode);
    if (!db)
        return onError;
    db->ClearDaoErrors();
    Result result = work(*db);
    lastError = db->GetDaoError();
    if (lastError.empty())
        return result;
    if (!inBatch)
        CloseDatabase();
    return onError;
}

// For work with statements of its own, which throw: a failure is the answer false, and GetLastError says why.
template <class Work> bool UploadFileManager::Attempt(int mode, Work&& work) {
    std::string failure;
    const bool done = WithDatabase(mode, false, [&](DB::MainDB& db) {
        try {
            return work(db);
        } catch (const App::Exception& e) {
            failure = e.what();
            return false;
        }
    });
    if (!failure.empty()) {
        lastError = failure;
        if (!inBatch)
            CloseDatabase();
    }
    return done;
}

// Work returns false at the first failure, which rolls back everything it did.
template <class Work> bool UploadFileManager::InOneTransaction(Work&& work) {
    return Attempt(DB::SQLite::ReadWrite, [&](DB::MainDB& db) {
        DB::SQLiteTransaction transaction(*db.GetConnection());
        if (!work(db))
            return false;
        transaction.Commit();
        return true;
    });
}

bool UploadFileManager::SetProject(const std::string& path, const std::string& name) {
    if (path != dbPath)
        CloseDatabase();
    dbPath = path;
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        UploadProject found;
        if (db.ProjectDao()->SelectOne(found, DB::UploadProjectFilter(name))) {
            project = found;
            return true;
        }
        UploadProject created{0, name};
        if (!db.ProjectDao()->Insert(created, true))
            return false;
        project = created;
        return true;
    });
}

bool UploadFileManager::SaveFile(UploadFile& file) {
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) { return SaveIn(db, file); });
}

bool UploadFileManager::SaveIn(DB::MainDB& db, UploadFile& file) const {
    file.project_id = project.id;
    std::optional<UploadFile> stored;
    // Without the look-up an insert could add a second row for the path.
    if (!db.FileDao()->SelectByPath(project.id, file.path, stored))
        return false;
    if (!stored)
        return db.FileDao()->Insert(file, true);
    file.id = stored->id;
    // A run stores the row it has just claimed unchanged: no write, no commit.
    return *stored == file || db.FileDao()->Update(file);
}

// One open for all of them.
bool UploadFileManager::SaveFiles(const std::vector<UploadFile>& files) {
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        bool allSaved = true;
        for (UploadFile copy : files)
            allSaved = SaveIn(db, copy) && allSaved;
        return allSaved;
    });
}

// Compare and set in one statement: of two runs that read the same status only the first changes the row.
bool UploadFileManager::ClaimFile(UploadFile& file, std::int32_t readStatus) {
    const bool claimed = Attempt(DB::SQLite::ReadWrite, [&](DB::MainDB& db) {
        DB::SQLite& connection = *db.GetConnection();
        DB::SQLiteQuery& query = connection.GetCachedQuery(
            "update upload_file set upload_status = ?, err_msg = ?, uploaded_size = 0 "
            "where id = ? and project_id = ? and upload_status = ?;");
        query.Bind(ToInt(UploadStatus::Processing));
        query.Bind(std::string());
        query.Bind(file.id);
        query.Bind(project.id);
        query.Bind(readStatus);
        connection.Execute(query);
        return sqlite3_changes(connection.Handle()) == 1;
    });
    if (claimed) {
        file.upload_status = ToInt(UploadStatus::Processing);
        file.err_msg.clear();
        file.uploaded_size = 0;
    }
    return claimed;
}

bool UploadFileManager::SaveFilesTogether(const std::vector<UploadFile>& files) {
    return InOneTransaction([&](DB::MainDB& db) {
        for (UploadFile copy : files) {
            if (!SaveIn(db, copy))
                return false;
        }
        return true;
    });
}

bool UploadFileManager::UpdateFilesTogether(const std::vector<UploadFile>& files) {
    return InOneTransaction([&](DB::MainDB& db) {
        for (UploadFile copy : files) {
            copy.project_id = project.id;
            if (!db.FileDao()->Update(copy))
                return false;
        }
        return true;
    });
}

bool UploadFileManager::DeleteFilesTogether(const std::vector<UploadFile>& files) {
    return InOneTransaction([&](DB::MainDB& db) {
        for (const UploadFile& file : files) {
            if (!db.FileDao()->Delete(DB::UploadFilesByPathFilter(project.id, file.path)))
                return false;
        }
        return true;
    });
}

bool UploadFileManager::DeleteFile(const UploadFile& file) {
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        return db.FileDao()->Delete(DB::UploadFilesByPathFilter(project.id, file.path));
    });
}

bool UploadFileManager::FileExists(const std::string& path) {
    return WithDatabase(DB::SQLite::ReadOnly, false, [&](DB::MainDB& db) {
        return db.FileDao()->Exists(DB::UploadFilesByPathFilter(project.id, path));
    });
}

bool UploadFileManager::DeleteNotProcessed() {
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        return db.FileDao()->Delete(DB::UploadFilesNotProcessedFilter(project.id, false, false, 0));
    });
}

bool UploadFileManager::DeleteProcessed() {
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        return db.FileDao()->Delete(DB::UploadFilesProcessedFilter(project.id, false, false, 0));
    });
}

bool UploadFileManager::DeleteProcessedAndFailed() {
    return WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        return db.FileDao()->Delete(DB::UploadFilesClearedHistoryFilter(project.id));
    });
}

int UploadFileManager::CountNotProcessed() {
    return WithDatabase(DB::SQLite::ReadOnly, 0, [&](DB::MainDB& db) {
        return db.FileDao()->CountPrepared(DB::UploadFilesNotProcessedFilter(project.id, false, false, 0));
    });
}

int UploadFileManager::CountProcessed() {
    return WithDatabase(DB::SQLite::ReadOnly, 0, [&](DB::MainDB& db) {
        return db.FileDao()->CountPrepared(DB::UploadFilesProcessedFilter(project.id, false, false, 0));
    });
}

int UploadFileManager::CountFailed() {
    return WithDatabase(DB::SQLite::ReadOnly, 0, [&](DB::MainDB& db) {
        return db.FileDao()->CountPrepared(DB::UploadFilesProcessedFailedFilter(project.id));
    });
}

UploadFile UploadFileManager::GetFileByPath(const std::string& path) {
    return WithDatabase(DB::SQLite::ReadOnly, UploadFile{}, [&](DB::MainDB& db) {
        UploadFile file;
        db.FileDao()->SelectOne(file, DB::UploadFilesByPathFilter(project.id, path));
        return file;
    });
}

UploadFile UploadFileManager::GetNextFileToProcess() {
    return WithDatabase(DB::SQLite::ReadOnly, UploadFile{}, [&](DB::MainDB& db) {
        UploadFile file;
        db.FileDao()->SelectOnePrepared(file, ListFilter(project.id, false, true, 0));
        return file;
    });
}

UploadFile UploadFileManager::GetNotProcessedAt(int index) {
    return WithDatabase(DB::SQLite::ReadOnly, UploadFile{},
                        [&](DB::MainDB& db) { return FileAt(db, queueIds, false, index); });
}

UploadFile UploadFileManager::GetProcessedAt(int index) {
    return WithDatabase(DB::SQLite::ReadOnly, UploadFile{},
                        [&](DB::MainDB& db) { return FileAt(db, historyIds, true, index); });
}

// The position and the row are read in one read transaction, so that no writer commits between them.
UploadFile UploadFileManager::FileAt(DB::MainDB& db, DB::OrderedIdCache& cache, bool processed, int index) {
    UploadFile file;
    if (index < 0)
        return file;
    try {
        DB::SQLiteTransaction snapshot(*db.GetConnection());
        DB::UploadFileDao& dao = *db.FileDao();
        if (cache.Refresh(dao, ListFilter(project.id, processed, false, 0), index >= DirectPositions)) {
            if (const auto id = cache.IdAt(index))
                dao.SelectOne(file, DB::IdFilter(*id));
        } else {
            dao.SelectOne(file, ListFilter(project.id, processed, true, index));
        }
        snapshot.Commit();
    } catch (const App::Exception&) {
        return UploadFile{};
    }
    return file;
}

std::vector<UploadFile> UploadFileManager::GetNotProcessedRange(int first, int count) {
    return WithDatabase(DB::SQLite::ReadOnly, std::vector<UploadFile>{},
                        [&](DB::MainDB& db) { return FilesAt(db, queueIds, false, first, count); });
}

std::vector<UploadFile> UploadFileManager::GetProcessedRange(int first, int count) {
    return WithDatabase(DB::SQLite::ReadOnly, std::vector<UploadFile>{},
                        [&](DB::MainDB& db) { return FilesAt(db, historyIds, true, first, count); });
}

// Deep in a list the rows are read by the cached ids of the range, else with a limit and an offset; the ids
// and the rows are read in one read transaction.
std::vector<UploadFile> UploadFileManager::FilesAt(DB::MainDB& db, DB::OrderedIdCache& cache, bool processed,
                                                   int first, int count) {
    std::vector<UploadFile> files;
    if (first < 0 || count <= 0)
        return files;
    try {
        DB::SQLiteTransaction snapshot(*db.GetConnection());
        DB::UploadFileDao& dao = *db.FileDao();
        const std::string list = ListFilter(project.id, processed, false, 0);
        if (cache.Refresh(dao, list, first + count > DirectPositions)) {
            const std::vector<std::int32_t>& ids = cache.Ids();
            const auto begin = std::min(ids.size(), static_cast<std::size_t>(first));
            const auto end = std::min(ids.size(), begin + static_cast<std::size_t>(count));
            files = RowsById(dao, std::vector<std::int32_t>(ids.begin() + begin, ids.begin() + end));
        } else {
            dao.SelectAll(files,
                          list + " limit " + std::to_string(count) + " offset " + std::to_string(first));
        }
        snapshot.Commit();
    } catch (const App::Exception&) {
        return {};
    }
    return files;
}

std::vector<UploadFile> UploadFileManager::GetNotProcessedFiles() {
    return WithDatabase(DB::SQLite::ReadOnly, std::vector<UploadFile>{}, [&](DB::MainDB& db) {
        std::vector<UploadFile> files;
        db.FileDao()->SelectAll(files, ListFilter(project.id, false, false, 0));
        return files;
    });
}

std::vector<UploadFile> UploadFileManager::GetProcessedFiles() {
    return WithDatabase(DB::SQLite::ReadOnly, std::vector<UploadFile>{}, [&](DB::MainDB& db) {
        std::vector<UploadFile> files;
        db.FileDao()->SelectAll(files, ListFilter(project.id, true, false, 0));
        return files;
    });
}

std::vector<UploadFile> UploadFileManager::GetFailedFiles() {
    return WithDatabase(DB::SQLite::ReadOnly, std::vector<UploadFile>{}, [&](DB::MainDB& db) {
        std::vector<UploadFile> files;
        db.FileDao()->SelectAll(files, DB::UploadFilesProcessedFailedFilter(project.id));
        return files;
    });
}

bool UploadFileManager::GetFilePaths(std::vector<DB::UploadFilePath>& rows) {
    rows.clear();
    return WithDatabase(DB::SQLite::ReadOnly, false, [&](DB::MainDB& db) {
        return db.FileDao()->SelectPaths(DB::UploadFilesOfProjectFilter(project.id), rows);
    });
}

bool UploadFileManager::GetUploadedFiles(std::vector<UploadFile>& rows) {
    rows.clear();
    return Attempt(DB::SQLite::ReadOnly, [&](DB::MainDB& db) {
        const auto result = db.GetConnection()->ExecuteQuery(
            "select path, size, modified_date, upload_file_type from upload_file where project_id = " +
            std::to_string(project.id) +
            " and upload_status = " + std::to_string(ToInt(UploadStatus::Processed)) + ";");
        if (!result)
            return true;
        do {
            UploadFile& row = rows.emplace_back();
            row.project_id = project.id;
            row.upload_status = ToInt(UploadStatus::Processed);
            result->Get(0, row.path);
            result->Get(1, row.size);
            result->Get(2, row.modified_date);
            result->Get(3, row.upload_file_type);
        } while (result->Next());
        return true;
    });
}

bool UploadFileManager::MarkMissingFilesFailed(int& count) {
    std::vector<UploadFile> missing;
    for (UploadFile& file : GetNotProcessedFiles()) {
        if (IsMissing(file.path))
            missing.push_back(std::move(file));
    }
    if (missing.empty())
        return true;
    count += static_cast<int>(missing.size());
    // Each row is saved on its own, the others even after a failure. A row that was found missing before and
    // has only been queued again since (a retry of failed files) was not tried meanwhile: it is not charged
    // again, or every pass would charge it once more without any attempt.
    WithDatabase(DB::SQLite::ReadWrite, false, [&](DB::MainDB& db) {
        for (UploadFile& file : missing) {
            const bool chargedAlready = file.err_msg == MissingFileText && file.num_failed_uploads > 0;
            file.upload_status = ToInt(UploadStatus::Failed);
            file.err_msg = MissingFileText;
            if (!chargedAlready)
                ++file.num_failed_uploads;
            SaveIn(db, file);
        }
        return true;
    });
    return false;
}

} // namespace Domain
