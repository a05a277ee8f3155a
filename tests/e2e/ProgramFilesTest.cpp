// The program's own files (executable, settings, projects with their passwords, database and its side files,
// log, lock) never reach the real FTP or SFTP server: not when the program folder is the project folder and a
// link or a hard link in Other leads to them, not when the program is kept in Other itself, not when one
// is queued by hand, and not when a link in the projects folder comes to lead to a survey file after the
// program read that folder.

#include "utils/ProgramFiles.h"
#include "tests/e2e/E2eProject.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "utils/FileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;
using E2e::Indented;

constexpr char OwnFileWarning[] =
    "WARN: File will not be processed because it is one of the program's own files, which are never sent:";

class ProgramFilesTest : public E2e::E2eTest {
protected:
    // A program folder as the program keeps it; the project file holds the password. Returns its files.
    std::vector<std::string> MakeProgramFolder(const std::string& folder) {
        fs::create_directories(folder + "/Project");
        const std::string database = folder + "/main_db.db";
        EXPECT_EQ(TestSupport::Shell(database, "pragma journal_mode = wal; create table t (x); insert into t "
                                               "values ('" +
                                                   P().Tag() + "');"),
                  "wal\n");
        std::vector<std::string> files = {folder + "/korvane",
                                          folder + "/Korvane.1.11",
                                          folder + "/korvane.ini",
                                          folder + "/Project/P.kvnproj",
                                          database,
                                          database + "-wal",
                                          database + "-shm",
                                          folder + "/_kvn_log.txt",
                                          folder + "/korvane.lock"};
        for (const std::string& file : files) {
            if (!fs::exists(file))
                TestSupport::WriteFile(file, "OWN " + P().Tag() + "\n");
        }
        TestSupport::WriteFile(folder + "/Project/P.kvnproj", "[FTP]\npwd=secret " + P().Tag() + "\n");
        return files;
    }

    // As the main window's controller registers them.
    static Utils::ProgramFilePlaces PlacesIn(const std::string& folder) {
        const std::string database = folder + "/main_db.db";
        return {.files = {folder + "/korvane", folder + "/Korvane.1.11", folder + "/korvane.ini", database,
                          database + "-wal", database + "-shm", database + "-journal",
                          folder + "/_kvn_log.txt", folder + "/korvane.lock"},
                .folders = {folder + "/Project"},
                .updateDownloads = {}};
    }

    // The projects folder beside the survey folder, as when the program keeps its folders with the survey. It
    // last changed long ago, as between two passes: what it holds is not read again while it stays so.
    std::string ProjectsBesideSurvey(const std::vector<std::string>& links) {
        const std::string projects =
            (fs::path(P().Project().project_root_dir).parent_path() / "Project").string();
        fs::create_directories(projects);
        for (const std::string& target : links)
            fs::create_symlink(target, projects + "/" + fs::path(target).filename().string());
        fs::last_write_time(projects, fs::file_time_type::clock::now() - std::chrono::minutes(10));
        return projects;
    }

    // Read in the server's own copies.
    void ExpectNothingOwnSent() {
        for (const std::string& name : P().RemoteFiles()) {
            const std::string copy = TestSupport::ReadFile(P().ServerCopy(name));
            EXPECT_EQ(copy.find("pwd="), std::string::npos) << name;
            EXPECT_EQ(copy.find("OWN "), std::string::npos) << name;
        }
    }

    void ExpectOnlyReportSent(const std::string& report) {
        const std::string remote = "/Other/" + P().Tag() + "/report.txt";
        EXPECT_EQ(P().RemoteFiles(), std::vector<std::string>{remote});
        EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote)), TestSupport::ReadFile(report));
        ExpectNothingOwnSent();
    }
};

// The project folder is the program folder; Other holds a link to the project file and a hard link to the
// settings file. Each is named once, however many passes see it, and only the survey's own file is sent.
TEST_P(ProgramFilesTest, LinksFromOtherToTheProgramFolderThatIsTheProjectFolderAreNotSent) {
    const std::string programFolder = P().Project().project_root_dir;
    MakeProgramFolder(programFolder);
    const Utils::ProgramFilesRegistration registration(PlacesIn(programFolder));
    P().Parms().other_run_upload = true;
    const std::string other = P().PathOf("Other/" + P().Tag());
    const std::string report = P().Write("Other/" + P().Tag() + "/report.txt", "survey report", 0);
    fs::create_symlink("../../Project/P.kvnproj", other + "/notes.txt");
    fs::create_hard_link(programFolder + "/korvane.ini", other + "/settings.txt");
    QueueInTwoPasses(1);
    P().Pass();
    for (const std::string& path : {other + "/notes.txt", other + "/settings.txt"}) {
        EXPECT_TRUE(P().Logged({OwnFileWarning, "WARN: " + Indented(path)})) << path;
        EXPECT_EQ(P().Count("WARN: " + Indented(path)), 1) << path;
    }
    EXPECT_EQ(P().Count(OwnFileWarning), 2);
    ASSERT_TRUE(P().Run());
    ExpectOnlyReportSent(report);
}

// The operator keeps the program with the survey, in Other: none of its files is queued, each is named once.
TEST_P(ProgramFilesTest, AProgramFolderKeptInOtherIsNotSent) {
    const std::string programFolder = P().PathOf("Other/" + P().Tag() + "/korvane");
    const std::vector<std::string> own = MakeProgramFolder(programFolder);
    const Utils::ProgramFilesRegistration registration(PlacesIn(programFolder));
    P().Parms().other_run_upload = true;
    const std::string report = P().Write("Other/" + P().Tag() + "/report.txt", "survey report", 0);
    QueueInTwoPasses(1);
    P().Pass();
    for (const std::string& path : own)
        EXPECT_EQ(P().Count("WARN: " + Indented(path)), 1) << path;
    EXPECT_EQ(P().Count(OwnFileWarning), static_cast<long>(own.size()));
    ASSERT_TRUE(P().Run());
    ExpectOnlyReportSent(report);
    // The database is still the program's own, whole.
    EXPECT_EQ(TestSupport::Shell(programFolder + "/main_db.db", "select x from t;"), P().Tag() + "\n");
}

// A row queued by hand, or one whose file a link replaced after it was queued, fails without being read.
TEST_P(ProgramFilesTest, AProgramFileQueuedByHandFailsWithoutBeingSent) {
    const std::string programFolder = P().Project().project_root_dir;
    MakeProgramFolder(programFolder);
    const Utils::ProgramFilesRegistration registration(PlacesIn(programFolder));
    P().Parms().p2_run_upload = P().Parms().other_run_upload = true;
    const std::string linked = P().PathOf("P2/" + Tagged("x", ".p294"));
    fs::create_symlink("../Project/P.kvnproj", linked);
    const std::string direct = programFolder + "/korvane.ini";
    const struct {
        std::string path;
        Domain::UploadFileType type;
    } rows[] = {{linked, Domain::UploadFileType::P2}, {direct, Domain::UploadFileType::Other}};
    for (const auto& r : rows) {
        UploadFile row;
        row.path = r.path;
        row.size = static_cast<std::int64_t>(fs::file_size(r.path));
        row.modified_date = Utils::GetFileTime(r.path);
        row.upload_file_type = Domain::ToInt(r.type);
        ASSERT_TRUE(P().Files().SaveFile(row));
    }
    ASSERT_TRUE(P().Run());
    for (const auto& r : rows) {
        const UploadFile row = Row(r.path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Failed)) << r.path;
        EXPECT_EQ(row.err_msg,
                  "File processing failed: File is one of the program's own files, which are never sent: " +
                      r.path);
    }
    EXPECT_TRUE(P().RemoteFiles().empty());
}

// A survey kept in the downloads folder under a name that begins like the update download folders is sent
// as any other; only the folder the update download made is the program's.
TEST_P(ProgramFilesTest, ASurveyNamedLikeAnUpdateDownloadIsSentButTheDownloadIsNot) {
    const std::string folder = "Other/" + P().Tag();
    const std::string downloads = P().PathOf(folder);
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {}, .updateDownloads = {{downloads, "Korvane"}}});
    P().Parms().other_run_upload = true;
    const std::string survey = P().Write(folder + "/Korvane survey 2026/line.txt", "survey line", 0);
    const std::string backup = P().Write(folder + "/KORVANE backup/notes.txt", "notes", 0);
    const std::string setup = P().Write(folder + "/Korvane 1.12/korvane-1.12-setup.tar.gz", "OWN setup", 0);
    QueueInTwoPasses(2);
    ASSERT_TRUE(P().Run());
    const std::string remote = "/" + folder + "/";
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote + "KORVANE backup/notes.txt",
                                                           remote + "Korvane survey 2026/line.txt"}));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote + "Korvane survey 2026/line.txt")),
              TestSupport::ReadFile(survey));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote + "KORVANE backup/notes.txt")),
              TestSupport::ReadFile(backup));
    EXPECT_TRUE(P().Logged({OwnFileWarning, "WARN: " + Indented(setup)}));
    EXPECT_EQ(P().Count(OwnFileWarning), 1);
}

// A link in the projects folder that leads nowhere yet, and the survey file it names, holding the project's
// password, written after a pass read the folder: the file is the program's from the next pass on.
TEST_P(ProgramFilesTest, AFileALinkInTheProjectsFolderNamesWrittenAfterAPassIsNotSent) {
    const std::string name = "Other/" + P().Tag() + "/N.kvnproj";
    const std::string projects = ProjectsBesideSurvey({"../survey/" + name});
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {projects}, .updateDownloads = {}});
    P().Parms().other_run_upload = true;
    const std::string report = P().Write("Other/" + P().Tag() + "/report.txt", "survey report", 0);
    P().Pass();
    const std::string target = P().Write(name, "[FTP]\npwd=secret " + P().Tag() + "\n", 0);
    QueueInTwoPasses(1);
    P().Pass();
    EXPECT_TRUE(P().Logged({OwnFileWarning, "WARN: " + Indented(target)}));
    EXPECT_EQ(P().Count(OwnFileWarning), 1);
    ASSERT_TRUE(P().Run());
    ExpectOnlyReportSent(report);
}

// A link in the projects folder leads through a link outside it, which is pointed at another folder after a
// pass read the projects folder: the project file it leads to now is the program's under any name (a hard
// link in Other), the one it led to before is a survey file like any other.
TEST_P(ProgramFilesTest, ALinkThroughALinkPointedElsewhereCountsByWhereItLeadsNow) {
    const std::string projects = ProjectsBesideSurvey({"../alias/N.kvnproj"});
    const std::string app = fs::path(projects).parent_path().string();
    const std::string before = P().Write("../store1/N.kvnproj", "retired copy " + P().Tag() + "\n", 0);
    const std::string now = P().Write("../store2/N.kvnproj", "[FTP]\npwd=secret " + P().Tag() + "\n", 0);
    fs::create_directory_symlink("store1", app + "/alias");
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {projects}, .updateDownloads = {}});
    P().Parms().other_run_upload = true;
    const std::string other = P().PathOf("Other/" + P().Tag());
    const std::string report = P().Write("Other/" + P().Tag() + "/report.txt", "survey report", 0);
    P().Pass();
    fs::remove(app + "/alias");
    fs::create_directory_symlink("store2", app + "/alias");
    fs::create_hard_link(now, other + "/N.kvnproj");
    fs::create_hard_link(before, other + "/old.kvnproj");
    QueueInTwoPasses(2);
    EXPECT_TRUE(P().Logged({OwnFileWarning, "WARN: " + Indented(other + "/N.kvnproj")}));
    EXPECT_EQ(P().Count(OwnFileWarning), 1);
    ASSERT_TRUE(P().Run());
    const std::string remote = "/Other/" + P().Tag() + "/";
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote + "old.kvnproj", remote + "report.txt"}));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote + "old.kvnproj")), TestSupport::ReadFile(before));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote + "report.txt")), TestSupport::ReadFile(report));
    ExpectNothingOwnSent();
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramFilesTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
