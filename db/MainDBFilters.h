#pragma once

#include "db/SQLiteDBFilter.h"

#include <cstdint>
#include <string>

namespace DB {

class UploadProjectFilter : public SQLiteDBFilter {
public:
    explicit UploadProjectFilter(const std::string& projectName);
};

// The project's row for one path.
class UploadFilesByPathFilter : public SQLiteDBFilter {
public:
    UploadFilesByPathFilter(std::int32_t projectId, const std::string& path);
};

// Every row of one project, in no particular order.
class UploadFilesOfProjectFilter : public SQLiteDBFilter {
public:
    explicit UploadFilesOfProjectFilter(std::int32_t projectId);
};

class IdFilter : public SQLiteDBFilter {
public:
    explicit IdFilter(std::int32_t id);
};

// The queue: Pending and Processing rows. With order, oldest modified date first and equal dates by id;
// limit takes one row; offset skips that many rows when above 0, with or without limit.
class UploadFilesNotProcessedFilter : public SQLiteDBFilter {
public:
    UploadFilesNotProcessedFilter(std::int32_t projectId, bool order, bool limit, int offset);
};

// The history: Processed, Failed and Do-not-upload rows, with the same order, limit and offset.
class UploadFilesProcessedFilter : public SQLiteDBFilter {
public:
    UploadFilesProcessedFilter(std::int32_t projectId, bool order, bool limit, int offset);
};

// The history that Clear History removes: processed and failed rows. A row marked "Do not upload" stays, so
// that the folder scans never queue its file again.
class UploadFilesClearedHistoryFilter : public SQLiteDBFilter {
public:
    explicit UploadFilesClearedHistoryFilter(std::int32_t projectId);
};

class UploadFilesProcessedFailedFilter : public SQLiteDBFilter {
public:
    explicit UploadFilesProcessedFailedFilter(std::int32_t projectId);
};

} // namespace DB
