#include "engine/KVNProjectManager.h"

#include "app/Logger.h"
#include "tests/support/LocaleGuard.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/support/UmaskGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using App::KVNProject;
using App::KVNProjectManager;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Every field away from its default.
KVNProject FullProject(const std::string& name) {
    KVNProject project;
    project.name = name;
    project.project_root_dir = "/data/Survey North";
    project.ftp_connection.name = "Office server";
    project.ftp_connection.details = {0, 1, "ftp.example.org", 2121, "anna", " p=ss;#wörd "};
    Domain::UploadProcessParms& p = project.process_parms;
    p.delete_intermediate = true;
    p.attempt_resume_on_disconnect = true;
    p.auto_process = true;
    p.auto_process_time_secs = 600;
    p.retry_failed_uploads = true;
    p.num_upload_failures_allowed = 7;
    p.p2_run_upload = true;
    p.p2_run_zip = true;
    p.p2_run_line_list_upload = true;
    p.p2_line_list_file_path = "/data/Survey North/P2/lines.csv";
    p.p1_run_upload = false;
    p.p1_run_zip = true;
    p.p1_run_decimate = true;
    p.sps_run_upload = true;
    p.sps_run_zip = true;
    p.other_run_upload = true;
    return project;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class KVNProjectManagerTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return manager.ProjectFilePath(name); }

    TestSupport::TempDir dir;
    std::string folder = dir.File("Project");
    KVNProjectManager manager{folder};
};

TEST_F(KVNProjectManagerTest, ProjectFilePathIsFolderNameAndExtension) {
    EXPECT_EQ(manager.ProjectFilePath("North 2"), folder + "/North 2.kvnproj");
    EXPECT_EQ(KVNProjectManager("/p/").ProjectFilePath("a"), "/p//a.kvnproj");
}

TEST_F(KVNProjectManagerTest, CreateWritesEveryKeyInOrderPlainlyAndOwnerOnly) {
    ASSERT_TRUE(manager.CreateProject(FullProject("North")));
    EXPECT_EQ(ReadFile(File("North")), "[MAIN]\n"
                                       "project_root_dir=/data/Survey North\n"
                                       "\n"
                                       "[FTP]\n"
                                       "name=Office server\n"
                                       "type=0\n"
                                       "setup=1\n"
                                       "host=ftp.example.org\n"
                                       "port=2121\n"
                                       "user=anna\n"
                                       "pwd= p=ss;#wörd \n"
                                       "\n"
                                       "[PROCESS]\n"
                                       "delete_intermediate=1\n"
                                       "attempt_resume_on_disconnect=1\n"
                                       "auto_process=1\n"
                                       "auto_process_time_secs=600\n"
                                       "retry_failed_uploads=1\n"
                                       "num_upload_failures_allowed=7\n"
                                       "p2_run_upload=1\n"
                                       "p2_run_zip=1\n"
                                       "p2_run_line_list_upload=1\n"
                                       "p2_line_list_file_path=/data/Survey North/P2/lines.csv\n"
                                       "p1_run_upload=0\n"
                                       "p1_run_zip=1\n"
                                       "p1_run_decimate=1\n"
                                       "sps_run_upload=1\n"
                                       "sps_run_zip=1\n"
                                       "other_run_upload=1\n");
    struct stat info {};
    ASSERT_EQ(stat(File("North").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"North.kvnproj"});
}

// The file holds the password in plain text, and whoever can change it can send the survey elsewhere:
// whatever the umask and whatever the file it replaces allowed, only the owner may read the file or put
// anything into the projects folder.
TEST_F(KVNProjectManagerTest, ProjectFilesAndTheirFolderAreOwnerOnlyWhateverTheUmaskAndTheOldMode) {
    {
        const TestSupport::UmaskGuard open(0);
        ASSERT_TRUE(manager.CreateProject(FullProject("North")));
    }
    EXPECT_EQ(TestSupport::StatMode(folder), "700");
    EXPECT_EQ(TestSupport::StatMode(File("North")), "600");
    ASSERT_EQ(chmod(File("North").c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(manager.SaveProject(FullProject("North")));
    EXPECT_EQ(TestSupport::StatMode(File("North")), "600");
    EXPECT_EQ(TestSupport::StatMode(folder), "700");
    KVNProject read;
    ASSERT_TRUE(manager.OpenProject("North", read));
    EXPECT_EQ(read.ftp_connection.details.pwd, " p=ss;#wörd ");
}

// An earlier version left what it made under umask 000 open to everybody, until a project was written. At
// start the folder and every project file of this user are closed to others, each named once in the log;
// links, other files and what another user owns are left as they are.
TEST_F(KVNProjectManagerTest, StartUpClosesTheFolderAndTheProjectFilesToOtherUsers) {
    const std::string outside = dir.File("elsewhere.kvnproj");
    {
        const TestSupport::UmaskGuard open(0);
        fs::create_directory(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        for (const char* name :
             {"North.kvnproj", "South.kvnproj", "Closed.kvnproj", "Theirs.kvnproj", "notes.txt"})
            WriteFile(folder + "/" + name, "[MAIN]\n");
        WriteFile(outside, "[MAIN]\n");
    }
    ASSERT_EQ(chmod((folder + "/North.kvnproj").c_str(), 0666), 0);
    ASSERT_EQ(chmod((folder + "/South.kvnproj").c_str(), 0644), 0);
    ASSERT_EQ(chmod((folder + "/Closed.kvnproj").c_str(), 0600), 0);
    ASSERT_EQ(chmod((folder + "/Theirs.kvnproj").c_str(), 0666), 0);
    ASSERT_EQ(chmod((folder + "/notes.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(outside.c_str(), 0666), 0);
    ASSERT_EQ(lchown((folder + "/Theirs.kvnproj").c_str(), 65534, 65534), 0);
    fs::create_symlink(outside, folder + "/Linked.kvnproj");

    std::vector<std::string> log;
    Logger logger{true};
    logger.AddStream(std::make_unique<TestSupport::LogRecorder>(log));
    manager.CloseToOtherUsers(&logger);

    using TestSupport::StatMode;
    EXPECT_EQ(StatMode(folder), "700");
    EXPECT_EQ(StatMode(folder + "/North.kvnproj"), "600");
    EXPECT_EQ(StatMode(folder + "/South.kvnproj"), "600");
    EXPECT_EQ(StatMode(folder + "/Closed.kvnproj"), "600");
    EXPECT_EQ(StatMode(folder + "/Theirs.kvnproj"), "666");
    EXPECT_EQ(StatMode(folder + "/notes.txt"), "666");
    EXPECT_EQ(StatMode(outside), "666");
    std::vector<std::string> expected = {
        "WARN: The projects folder was open to other users (mode 0777), its mode is now 0700:",
        "WARN:     " + folder};
    for (const auto& [name, mode] : {std::pair{"North", "0666"}, std::pair{"South", "0644"}}) {
        expected.push_back(std::string("WARN: A project file was open to other users (mode ") + mode +
                           "), its mode is now 0600:");
        expected.push_back("WARN:     " + folder + "/" + name + ".kvnproj");
    }
    // Listing order is the file system's; the folder comes first.
    ASSERT_EQ(log.size(), expected.size());
    EXPECT_EQ(std::vector(log.begin(), log.begin() + 2), std::vector(expected.begin(), expected.begin() + 2));
    std::sort(expected.begin() + 2, expected.end());
    std::vector<std::string> files(log.begin() + 2, log.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, std::vector(expected.begin() + 2, expected.end()));

    log.clear();
    manager.CloseToOtherUsers(&logger);
    EXPECT_TRUE(log.empty());
}

// A projects folder that is a link to a shared folder (a sticky 1777 folder such as /tmp): neither the folder
// it leads to nor the files in it are changed, at start-up or when a project is written there, and the log
// names the link.
TEST_F(KVNProjectManagerTest, ALinkedProjectsFolderKeepsTheModesOfWhatItLeadsTo) {
    const std::string shared = dir.File("shared");
    {
        const TestSupport::UmaskGuard open(0);
        fs::create_directory(shared);
        WriteFile(shared + "/North.kvnproj", "[MAIN]\n");
    }
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod((shared + "/North.kvnproj").c_str(), 0644), 0);
    fs::create_directory_symlink(shared, folder);

    std::vector<std::string> log;
    Logger logger{true};
    logger.AddStream(std::make_unique<TestSupport::LogRecorder>(log));
    manager.CloseToOtherUsers(&logger);
    EXPECT_EQ(TestSupport::StatMode(shared), "1777");
    EXPECT_EQ(TestSupport::StatMode(shared + "/North.kvnproj"), "644");
    EXPECT_EQ(log,
              (std::vector<std::string>{"WARN: The projects folder is a symbolic link, the modes of what "
                                        "it leads to are left as they are:",
                                        "WARN:     " + folder}));

    ASSERT_TRUE(manager.CreateProject(FullProject("South")));
    EXPECT_EQ(TestSupport::StatMode(shared), "1777");
    EXPECT_EQ(TestSupport::StatMode(shared + "/South.kvnproj"), "600");
}

TEST_F(KVNProjectManagerTest, StartUpWithoutAProjectsFolderMakesNone) {
    manager.CloseToOtherUsers(nullptr);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(KVNProjectManagerTest, OpenReadsBackWhatWasWrittenWhateverTheLocale) {
    const TestSupport::CommaLocale comma;
    const KVNProject written = FullProject("North");
    ASSERT_TRUE(manager.CreateProject(written));
    KVNProject read;
    ASSERT_TRUE(manager.OpenProject("North", read));
    EXPECT_EQ(read, written);
}

TEST_F(KVNProjectManagerTest, CreateNeverOverwritesAndSaveNeverCreates) {
    ASSERT_TRUE(manager.CreateProject(FullProject("North")));
    const std::string before = ReadFile(File("North"));
    KVNProject other;
    other.name = "North";
    EXPECT_FALSE(manager.CreateProject(other));
    EXPECT_EQ(ReadFile(File("North")), before);

    KVNProject missing = FullProject("South");
    EXPECT_FALSE(manager.SaveProject(missing));
    EXPECT_FALSE(fs::exists(File("South")));
    EXPECT_FALSE(manager.ProjectExists("South"));

    other.project_root_dir = "/elsewhere";
    EXPECT_TRUE(manager.SaveProject(other));
    KVNProject read;
    ASSERT_TRUE(manager.OpenProject("North", read));
    EXPECT_EQ(read, other);
}

TEST_F(KVNProjectManagerTest, MissingKeysReadAsTheDefaultsNotAsThePreviousValues) {
    fs::create_directories(folder);
    WriteFile(File("Bare"), "[MAIN]\nproject_root_dir=/srv/bare\n");
    KVNProject project = FullProject("Previous");
    ASSERT_TRUE(manager.OpenProject("Bare", project));

    KVNProject expected;
    expected.name = "Bare";
    expected.project_root_dir = "/srv/bare";
    EXPECT_EQ(project, expected);
    EXPECT_EQ(project.ftp_connection.details.type, 1);
    EXPECT_EQ(project.ftp_connection.details.setup, 2);
    EXPECT_EQ(project.ftp_connection.details.port, 22);
    EXPECT_EQ(project.process_parms.auto_process_time_secs, 60);
    EXPECT_EQ(project.process_parms.num_upload_failures_allowed, 3);
}

TEST_F(KVNProjectManagerTest, ValuesNotOfTheirTypeReadAsTheDefault) {
    fs::create_directories(folder);
    WriteFile(File("Odd"), "[FTP]\r\nport=twenty\r\ntype=\r\n[PROCESS]\r\nauto_process_time_secs=1.5\r\n"
                           "p1_run_upload=maybe\r\nsps_run_zip=TRUE\r\n");
    KVNProject project;
    ASSERT_TRUE(manager.OpenProject("Odd", project));
    EXPECT_EQ(project.ftp_connection.details.port, 22);
    EXPECT_EQ(project.ftp_connection.details.type, 1);
    EXPECT_EQ(project.process_parms.auto_process_time_secs, 60);
    EXPECT_TRUE(project.process_parms.p1_run_upload);
    EXPECT_TRUE(project.process_parms.sps_run_zip);
}

TEST_F(KVNProjectManagerTest, SavingKeepsKeysAndSectionsItDoesNotKnow) {
    fs::create_directories(folder);
    WriteFile(File("North"), "; written by hand\n[MAIN]\nproject_root_dir=/old\nnote=keep me\n\n"
                             "[EXTRA]\nanswer=42\n\n[PROCESS]\nfuture_switch=1\n");
    ASSERT_TRUE(manager.SaveProject(FullProject("North")));
    const std::string text = ReadFile(File("North"));
    EXPECT_NE(text.find("; written by hand\n"), std::string::npos) << text;
    EXPECT_NE(text.find("project_root_dir=/data/Survey North\nnote=keep me\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[EXTRA]\nanswer=42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[PROCESS]\nfuture_switch=1\ndelete_intermediate=1\n"), std::string::npos) << text;

    KVNProject read;
    ASSERT_TRUE(manager.OpenProject("North", read));
    EXPECT_EQ(read, FullProject("North"));
}

TEST_F(KVNProjectManagerTest, AFailedSaveLeavesTheOldFileIntact) {
    ASSERT_TRUE(manager.CreateProject(FullProject("North")));
    const std::string before = ReadFile(File("North"));
    fs::permissions(File("North"), fs::perms::owner_read);

    KVNProject changed = FullProject("North");
    changed.ftp_connection.details.pwd = "new password";
    EXPECT_FALSE(manager.SaveProject(changed));
    EXPECT_EQ(ReadFile(File("North")), before);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"North.kvnproj"}); // no temporary left

    // A write-protected project can still be opened.
    KVNProject read;
    ASSERT_TRUE(manager.OpenProject("North", read));
    EXPECT_EQ(read, FullProject("North"));
}

TEST_F(KVNProjectManagerTest, OpenOfAMissingProjectFailsAndLeavesTheRecord) {
    const KVNProject before = FullProject("Kept");
    KVNProject project = before;
    EXPECT_FALSE(manager.OpenProject("Missing", project));
    EXPECT_EQ(project, before);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(KVNProjectManagerTest, DeleteRemovesOnlyExistingProjects) {
    ASSERT_TRUE(manager.CreateProject(FullProject("North")));
    EXPECT_FALSE(manager.DeleteProject("South"));
    EXPECT_TRUE(manager.DeleteProject("North"));
    EXPECT_FALSE(fs::exists(File("North")));
    EXPECT_FALSE(manager.DeleteProject("North"));
}

TEST_F(KVNProjectManagerTest, AFolderWithTheProjectFileNameIsNoProject) {
    fs::create_directories(File("Dir"));
    EXPECT_FALSE(manager.ProjectExists("Dir"));
    EXPECT_FALSE(manager.DeleteProject("Dir"));
    EXPECT_TRUE(fs::is_directory(File("Dir")));
}

TEST_F(KVNProjectManagerTest, ListsProjectNamesCaseInsensitivelySorted) {
    EXPECT_TRUE(manager.ListProjects().empty()); // no folder yet
    for (const char* name : {"beta", "Alpha", "alpha", "Gamma 2", "Bøhm"})
        ASSERT_TRUE(manager.CreateProject(FullProject(name))) << name;
    WriteFile(dir.File("Project/gamma.txt"), "");
    WriteFile(dir.File("Project/Upper.KVNPROJ"), ""); // cannot be opened under its listed name
    WriteFile(dir.File("Project/.kvnproj"), "");      // no name
    WriteFile(dir.File("Project/..kvnproj"), "");     // the name ".."
    fs::create_directories(dir.File("Project/Folder.kvnproj"));
    fs::create_directories(dir.File("Project/sub"));
    WriteFile(dir.File("Project/sub/Deep.kvnproj"), "");

    EXPECT_EQ(manager.ListProjects(),
              (std::vector<std::string>{"Alpha", "alpha", "beta", "Bøhm", "Gamma 2"}));
}

TEST(KVNProjectManagerNames, CompareNamesIgnoresLetterCase) {
    struct Case {
        std::string a, b;
        bool before;
    };
    const Case cases[] = {
        {"Alpha", "beta", true},   {"beta", "Alpha", false}, {"alpha", "ALPHA", false},
        {"ALPHA", "alpha", false}, {"a", "ab", true},        {"Zed", "zz", true},
        {"z", "é", true},          {"", "a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVNProjectManager::CompareNames(c.a, c.b), c.before) << c.a << " / " << c.b;
}

// Names that could reach outside the projects folder or cannot be a file name are refused everywhere.
TEST_F(KVNProjectManagerTest, RefusesNamesThatAreNoPlainFileName) {
    const std::string invalid[] = {"",       ".",    "..",        "../Outside",  "a/b",
                                   "a\\b",   "/abs", "tab\there", "line\nbreak", std::string("nul\0x", 5),
                                   "del\x7f"};
    fs::create_directories(folder);
    WriteFile(dir.File("Outside.kvnproj"), "[MAIN]\nproject_root_dir=/outside\n");
    const std::string outsideBefore = ReadFile(dir.File("Outside.kvnproj"));
    for (const std::string& name : invalid) {
        EXPECT_FALSE(KVNProjectManager::IsValidName(name)) << name;
        KVNProject project = FullProject(name);
        EXPECT_FALSE(manager.ProjectExists(name)) << name;
        EXPECT_FALSE(manager.CreateProject(project)) << name;
        EXPECT_FALSE(manager.SaveProject(project)) << name;
        EXPECT_FALSE(manager.WriteProject(project)) << name;
        EXPECT_FALSE(manager.OpenProject(name, project)) << name;
        EXPECT_FALSE(manager.DeleteProject(name)) << name;
    }
    EXPECT_EQ(ReadFile(dir.File("Outside.kvnproj")), outsideBefore);
    EXPECT_TRUE(FolderEntries(folder).empty());
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"Outside.kvnproj", "Project"}));

    for (const char* name : {"North 2", "...", ".hidden", "a.b", "Bøhm (old)"})
        EXPECT_TRUE(KVNProjectManager::IsValidName(name)) << name;
}

} // namespace
