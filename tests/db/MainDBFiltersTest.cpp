#include "db/MainDBFilters.h"

#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MainDBFiltersTest, WhereTexts) {
    const std::string queue = "where project_id = 5 and       (upload_status=0 or        upload_status=1)";
    const std::string history = "where project_id = 5 and       (upload_status=2 or        upload_status=3 "
                                "or        upload_status=4)";
    struct Case {
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {DB::UploadProjectFilter("Survey 1"), "where project_name = 'Survey 1'"},
        {DB::UploadProjectFilter("O'Brien's"), "where project_name = 'O''Brien''s'"},
        {DB::UploadProjectFilter(""), "where project_name = ''"},
        {DB::UploadFilesByPathFilter(5, "/d/it's ø.p190"), "where project_id = 5 and path='/d/it''s ø.p190'"},
        {DB::UploadFilesByPathFilter(5, "x' or '1'='1"), "where project_id = 5 and path='x'' or ''1''=''1'"},
        {DB::UploadFilesOfProjectFilter(5), "where project_id = 5"},
        {DB::IdFilter(-3), "where id=-3"},
        {DB::UploadFilesNotProcessedFilter(5, false, false, 0), queue},
        {DB::UploadFilesNotProcessedFilter(5, true, true, 0),
         queue + " order by modified_date, id  limit 1 "},
        {DB::UploadFilesNotProcessedFilter(5, false, false, 3), queue + " limit -1  offset 3 "},
        {DB::UploadFilesNotProcessedFilter(5, true, false, -1), queue + " order by modified_date, id "},
        {DB::UploadFilesProcessedFilter(5, true, true, 12),
         history + " order by modified_date, id  limit 1  offset 12 "},
        {DB::UploadFilesProcessedFailedFilter(5), "where project_id = 5 and upload_status=3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// The shell runs each text on a small table: every combination of order, limit and offset is valid SQL and
// selects the rows it says.
TEST(MainDBFiltersTest, StatusFiltersSelectTheRowsTheySay) {
    TestSupport::TempDir dir;
    const std::string path = dir.File("main_db.db");
    ASSERT_EQ(TestSupport::Shell(path,
                                 "create table upload_file (id integer primary key, project_id integer, "
                                 "path text, modified_date text, upload_status integer);"
                                 "insert into upload_file values (1, 5, 'q3', '3', 0), (2, 5, 'q1', '1', 1),"
                                 " (3, 5, 'q2', '2', 0), (4, 5, 'h1', '1', 2), (5, 6, 'other', '0', 0);"),
              "");
    struct Case {
        std::string where;
        std::string paths;
    };
    const Case cases[] = {
        {DB::UploadFilesNotProcessedFilter(5, true, false, 0), "q1 q2 q3 "},
        {DB::UploadFilesNotProcessedFilter(5, true, true, 0), "q1 "},
        {DB::UploadFilesNotProcessedFilter(5, true, true, 2), "q3 "},
        {DB::UploadFilesNotProcessedFilter(5, true, false, 1), "q2 q3 "},
        {DB::UploadFilesNotProcessedFilter(5, false, false, 2), "q2 "},
        {DB::UploadFilesNotProcessedFilter(5, true, true, 3), ""},
        {DB::UploadFilesProcessedFilter(5, true, false, 1), ""},
        {DB::UploadFilesProcessedFilter(5, false, true, 0), "h1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(TestSupport::Shell(path, "select group_concat(path || ' ', '') from (select path from "
                                           "upload_file " +
                                               c.where + ");"),
                  c.paths + "\n");
    }
}

} // namespace
