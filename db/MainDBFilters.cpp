/*
 * Builds the where texts, with optional order, limit and offset tails, that the DAOs append after
 * their select. Numbers go in through SqlNumber and text through SqlTextLiteral. Status filters
 * join a project condition to a parenthesised or-list of statuses.
 */
#include "db/MainDBFilters.h"

#include "db/UploadRecords.h"

#include <initializer_list>

namespace DB {

namespace {

using Domain::UploadStatus;

std::string ProjectClause(std::int32_t projectId) {
    return "where project_id = " + SqlNumber(projectId);
}

// With project 3 and statuses a and b, this gives "where project_id = 3 and (upload_status=a or
// upload_status=b)". Without the parentheses, the b rows of every project would match.
std::string StatusClause(std::int32_t projectId, std::initializer_list<UploadStatus> statuses) {
    const std::string blanks(7, ' ');
    std::string text = ProjectClause(projectId) + " and" + blanks + "(";
    std::string separator;
    for (const UploadStatus status : statuses) {
        text += separator;
        text += "upload_status=" + SqlNumber(Domain::ToInt(status));
        separator = " or " + blanks;
    }
    return text + ")";
}

// Order false, limit false and offset 20 give " limit -1 offset 20 ". Limit true and offset 5 give
// " limit 1 offset 5 ". A zero or negative offset adds nothing.
std::string Tail(bool order, bool limit, int offset) {
    std::string text;
    if (order)
        text += " order by modified_date, id ";
    // SQLite takes an offset only after a limit; -1 is no limit.
    if (limit)
        text += " limit 1 ";
    else if (offset > 0)
        text += " limit -1 ";
    if (offset > 0)
        text += " offset " + SqlNumber(offset) + " ";
    return text;
}

} // namespace

// The name is quoted as an SQL text literal.
UploadProjectFilter::UploadProjectFilter(const std::string& projectName)
    : SQLiteDBFilter("where project_name = " + SqlTextLiteral(projectName)) {}

UploadFilesByPathFilter::UploadFilesByPathFilter(std::int32_t projectId, const std::string& path)
    : SQLiteDBFilter(ProjectClause(projectId) + " and path=" + SqlTextLiteral(path)) {}

UploadFilesOfProjectFilter::UploadFilesOfProjectFilter(std::int32_t projectId)
    : SQLiteDBFilter(ProjectClause(projectId)) {}

// Matches on the id column alone, so it fits either table.
IdFilter::IdFilter(std::int32_t id) : SQLiteDBFilter("where id=" + SqlNumber(id)) {}

UploadFilesNotProcessedFilter::UploadFilesNotProcessedFilter(std::int32_t projectId, bool order, bool limit,
                                                             int offset)
    : SQLiteDBFilter(StatusClause(projectId, {UploadStatus::Pending, UploadStatus::Processing}) +
                     Tail(order, limit, offset)) {}

UploadFilesProcessedFilter::UploadFilesProcessedFilter(std::int32_t projectId, bool order, bool limit,
                                                       int offset)
    : SQLiteDBFilter(StatusClause(projectId, {UploadStatus::Processed, UploadStatus::Failed,
                                              UploadStatus::DoNotUpload}) +
                     Tail(order, limit, offset)) {}

// DoNotUpload is left out of this list, which is the only difference from the history filter's
// statuses.
UploadFilesClearedHistoryFilter::UploadFilesClearedHistoryFilter(std::int32_t projectId)
    : SQLiteDBFilter(StatusClause(projectId, {UploadStatus::Processed, UploadStatus::Failed})) {}

// Failed rows only, without the order or limit tail.
UploadFilesProcessedFailedFilter::UploadFilesProcessedFailedFilter(std::int32_t projectId)
    : SQLiteDBFilter(ProjectClause(projectId) +
                     " and upload_status=" + SqlNumber(Domain::ToInt(UploadStatus::Failed))) {}

} // namespace DB
