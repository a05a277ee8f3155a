#include "db/EntityDao.h"

#include "db/MainDB.h"
#include "db/MainDBFilters.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DB::MainDB;
using Domain::UploadFile;
using Domain::UploadProject;

class EntityDaoTest : public ::testing::Test {
protected:
    EntityDaoTest() : db(dir.File("main_db.db"), DB::SQLite::ReadWrite) {
        EXPECT_TRUE(db.ProjectDao()->Insert(project, true));
    }

    UploadFile File(const std::string& path, int status, int hour) {
        UploadFile file;
        file.project_id = project.id;
        file.path = path;
        file.upload_status = status;
        file.modified_date = TDateTime::Encode(2024, 5, 1, hour);
        return file;
    }

    TestSupport::TempDir dir;
    MainDB db;
    UploadProject project{0, "North"};
};

TEST_F(EntityDaoTest, InsertSetsTheIdOnlyWhenAsked) {
    EXPECT_EQ(project.id, 1);
    UploadFile kept = File("/a", 0, 1);
    kept.id = 99;
    ASSERT_TRUE(db.FileDao()->Insert(kept, false));
    EXPECT_EQ(kept.id, 99);
    UploadFile set = File("/b", 0, 1);
    ASSERT_TRUE(db.FileDao()->Insert(set, true));
    EXPECT_EQ(set.id, 2);
}

TEST_F(EntityDaoTest, EveryFieldRoundTripsUnderACommaLocale) {
    TestSupport::CommaLocale comma;
    UploadFile file;
    file.project_id = project.id;
    file.path = "/data/O'Brien/línea \"7\".p190";
    file.size = 5'000'000'000;
    file.uploaded_size = 4'999'999'999;
    file.modified_date = TDateTime::Encode(2024, 2, 29, 13, 5, 9, 7);
    file.uploaded_date = TDateTime::Encode(2024, 3, 1, 0, 0, 0, 999);
    file.upload_file_type = Domain::ToInt(Domain::UploadFileType::P1);
    file.upload_status = Domain::ToInt(Domain::UploadStatus::Failed);
    file.err_msg = "Zeitüberschreitung, 'timeout'";
    file.num_failed_uploads = 2;
    ASSERT_TRUE(db.FileDao()->Insert(file, true));

    UploadFile read;
    ASSERT_TRUE(db.FileDao()->SelectOne(read, DB::UploadFilesByPathFilter(project.id, file.path)));
    EXPECT_EQ(read, file);
}

TEST_F(EntityDaoTest, UpdateChangesTheRowWithTheRecordsId) {
    UploadFile file = File("/a", 0, 1);
    ASSERT_TRUE(db.FileDao()->Insert(file, true));
    file.upload_status = 2;
    file.err_msg = "done";
    ASSERT_TRUE(db.FileDao()->Update(file));
    UploadFile read;
    ASSERT_TRUE(db.FileDao()->SelectOne(read, DB::IdFilter(file.id)));
    EXPECT_EQ(read, file);

    UploadFile stranger = File("/nowhere", 4, 1);
    stranger.id = 1234;
    EXPECT_TRUE(db.FileDao()->Update(stranger)); // no row has the id: nothing changes
    EXPECT_EQ(db.FileDao()->Count(""), 1);
}

TEST_F(EntityDaoTest, SelectOneReadsTheFirstRowOfTheTextsOrder) {
    for (const auto& [path, hour] : {std::pair{"/late", 12}, {"/early", 8}, {"/middle", 10}}) {
        UploadFile file = File(path, 0, hour);
        ASSERT_TRUE(db.FileDao()->Insert(file, true));
    }
    UploadFile read;
    ASSERT_TRUE(db.FileDao()->SelectOne(read, DB::UploadFilesNotProcessedFilter(project.id, true, true, 0)));
    EXPECT_EQ(read.path, "/early");
    ASSERT_TRUE(db.FileDao()->SelectOne(read, DB::UploadFilesNotProcessedFilter(project.id, true, true, 2)));
    EXPECT_EQ(read.path, "/late");

    UploadFile untouched = File("/mine", 3, 1);
    EXPECT_FALSE(
        db.FileDao()->SelectOne(untouched, DB::UploadFilesNotProcessedFilter(project.id, true, true, 3)));
    EXPECT_EQ(untouched.path, "/mine");
}

TEST_F(EntityDaoTest, SelectAllReturnsRowsInOrderOrNothing) {
    std::vector<UploadFile> rows{File("/stale", 0, 0)};
    EXPECT_FALSE(db.FileDao()->SelectAll(rows, DB::UploadFilesProcessedFilter(project.id, true, false, 0)));
    EXPECT_TRUE(rows.empty());

    for (const auto& [path, hour] : {std::pair{"/c", 12}, {"/a", 8}, {"/b", 10}}) {
        UploadFile file = File(path, 2, hour);
        ASSERT_TRUE(db.FileDao()->Insert(file, true));
    }
    ASSERT_TRUE(db.FileDao()->SelectAll(rows, DB::UploadFilesProcessedFilter(project.id, true, false, 0)));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].path, "/a");
    EXPECT_EQ(rows[1].path, "/b");
    EXPECT_EQ(rows[2].path, "/c");
}

TEST_F(EntityDaoTest, UnreadableDateEndsTheSelection) {
    for (const char* path : {"/good", "/bad", "/after"}) {
        UploadFile file = File(path, 0, 1);
        ASSERT_TRUE(db.FileDao()->Insert(file, true));
    }
    db.GetConnection()->Execute(
        "update upload_file set modified_date = '2024-13-01 00:00:00.000' where path = '/bad'");

    std::vector<UploadFile> rows;
    EXPECT_FALSE(db.FileDao()->SelectAll(rows, "order by id"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "/good");

    UploadFile untouched = File("/mine", 3, 1);
    EXPECT_FALSE(db.FileDao()->SelectOne(untouched, DB::UploadFilesByPathFilter(project.id, "/bad")));
    EXPECT_EQ(untouched.path, "/mine");
}

TEST_F(EntityDaoTest, QuotesAndNonAsciiInNamesAndPathsAreFound) {
    const std::string names[] = {"O'Brien's ø survey", "x' or '1'='1", "''", "Zürich"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        UploadProject created{0, name};
        ASSERT_TRUE(db.ProjectDao()->Insert(created, true));
        UploadProject found;
        ASSERT_TRUE(db.ProjectDao()->SelectOne(found, DB::UploadProjectFilter(name)));
        EXPECT_EQ(found, created);

        UploadFile file = File("/data/" + name + ".p190", 0, 1);
        ASSERT_TRUE(db.FileDao()->Insert(file, true));
        EXPECT_EQ(db.FileDao()->Count(DB::UploadFilesByPathFilter(project.id, file.path)), 1);
    }
    EXPECT_EQ(db.ProjectDao()->Count(DB::UploadProjectFilter("x")), 0);
}

TEST_F(EntityDaoTest, ProjectUpdate) {
    project.project_name = "South";
    ASSERT_TRUE(db.ProjectDao()->Update(project));
    UploadProject found;
    ASSERT_TRUE(db.ProjectDao()->SelectOne(found, DB::IdFilter(project.id)));
    EXPECT_EQ(found.project_name, "South");
}

} // namespace
