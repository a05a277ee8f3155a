#include "engine/KVNProject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KVNProject, StartsWithAnEmptyNameAnSFTPCustomServerAndP1UploadOnly) {
    const App::KVNProject project;
    EXPECT_EQ(project.name, "");
    EXPECT_EQ(project.project_root_dir, "");
    EXPECT_EQ(project.ftp_connection.name, "");
    EXPECT_EQ(project.ftp_connection.details.type, 1);
    EXPECT_EQ(project.ftp_connection.details.setup, 2);
    EXPECT_EQ(project.ftp_connection.details.port, 22);
    EXPECT_EQ(project.process_parms, Domain::UploadProcessParms());
    EXPECT_TRUE(project.process_parms.p1_run_upload);
}

TEST(KVNProject, SurveyFoldersAreTheRootPlusTheirNameByPlainConcatenation) {
    struct Case {
        std::string root;
        std::string p2, p1, sps, other;
    };
    const Case cases[] = {
        {"/data/Survey", "/data/Survey/P2", "/data/Survey/P1", "/data/Survey/SPS", "/data/Survey/Other"},
        {"/data/Survey/", "/data/Survey//P2", "/data/Survey//P1", "/data/Survey//SPS", "/data/Survey//Other"},
        {"", "/P2", "/P1", "/SPS", "/Other"},
    };
    for (const Case& c : cases) {
        App::KVNProject project;
        project.project_root_dir = c.root;
        EXPECT_EQ(project.P2Folder(), c.p2) << c.root;
        EXPECT_EQ(project.P1Folder(), c.p1) << c.root;
        EXPECT_EQ(project.SPSFolder(), c.sps) << c.root;
        EXPECT_EQ(project.OtherFolder(), c.other) << c.root;
    }
}

TEST(KVNProject, ConnectionsDifferInAnyDetail) {
    const Domain::FTPConnection base{"Office", {0, 2, "ftp.example.org", 21, "anna", "secret"}};
    Domain::FTPConnection changed = base;
    EXPECT_EQ(changed, base);
    changed.details.pwd = "Secret";
    EXPECT_NE(changed, base);
    changed = base;
    changed.details.port = 2121;
    EXPECT_NE(changed, base);
    changed = base;
    changed.name = "Home";
    EXPECT_NE(changed, base);
}

} // namespace
