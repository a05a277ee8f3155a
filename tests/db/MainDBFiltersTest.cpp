#include "db/MainDBFilters.h"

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
        {DB::UploadFilesNotProcessedFilter(5, false, false, 3), queue + " offset 3 "},
        {DB::UploadFilesNotProcessedFilter(5, true, false, -1), queue + " order by modified_date, id "},
        {DB::UploadFilesProcessedFilter(5, true, true, 12),
         history + " order by modified_date, id  limit 1  offset 12 "},
        {DB::UploadFilesProcessedFailedFilter(5), "where project_id = 5 and upload_status=3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

} // namespace
