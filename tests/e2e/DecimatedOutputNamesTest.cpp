// A plain survey file and an archive holding a file of the same name elsewhere in it are decimated to one
// local name and one remote name. Whichever is sent second is refused before it is decimated: the first
// one's output, its checksum file and the server's copy stay as they were sent. Checked against the real
// servers with sha256sum and unzip.

#include "tests/e2e/E2eProject.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;

const std::string DataFolder = KORVANE_SURVEY_TEST_DATA;

class DecimatedOutputNamesTest : public E2e::E2eTest {};

TEST_P(DecimatedOutputNamesTest, AnOutputNameSentForAnotherFileIsNotWrittenAgain) {
    const struct {
        const char* name;
        bool plainFirst;
    } cases[] = {{"the plain file first", true}, {"the archive first", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        P().Parms().p1_run_upload = P().Parms().p1_run_decimate = true;
        P().Parms().delete_intermediate = false;
        const std::string name = Tagged(c.plainFirst ? "C" : "D", ".p190");
        const std::string plain = P().Write(
            "P1/" + name, TestSupport::ReadFile(DataFolder + "/line1001.p190"), c.plainFirst ? 0 : 1);
        const std::string archive = P().PathOf("P1/" + Tagged(c.plainFirst ? "folder" : "other", ".zip"));
        TestSupport::WriteZip(archive,
                              {{"sub/" + name, TestSupport::MakeP190Survey({.minimumBytes = 20000})}});
        P().SetTime(archive, c.plainFirst ? 1 : 0);
        P().Pass();
        P().Pass();
        ASSERT_EQ(Row(plain).upload_status, Domain::ToInt(UploadStatus::Pending));
        ASSERT_EQ(Row(archive).upload_status, Domain::ToInt(UploadStatus::Pending));

        ASSERT_TRUE(P().Run());

        const std::string first = c.plainFirst ? plain : archive;
        const std::string second = c.plainFirst ? archive : plain;
        const std::string remote = "P1/" + name + ".~decimated_v1.zip";
        const std::string output = P().PathOf(remote);
        EXPECT_EQ(Row(first).upload_status, Domain::ToInt(UploadStatus::Processed));
        const UploadFile refused = Row(second);
        EXPECT_EQ(refused.upload_status, Domain::ToInt(UploadStatus::Failed));
        EXPECT_EQ(refused.err_msg, "File processing failed: Remote file " + remote +
                                       " was already uploaded from another file: " + first);
        // The second file was never decimated: the local output is the one sent, and its checksum file
        // still describes it.
        EXPECT_EQ(P().Count("Decimating file:"), 1);
        EXPECT_EQ(E2e::Sha256Sum(output), E2e::Sha256Sum(P().ServerCopy(remote)));
        EXPECT_EQ(TestSupport::ReadFile(output + ".cs.txt"), E2e::Sha256Sum(output) + "\n");
        EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote + ".cs.txt")), E2e::Sha256Sum(output) + "\n");
        EXPECT_EQ(E2e::Unzip("-tq", output).substr(0, 9), "No errors");
        EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));

        // The next case starts from an empty project folder and server.
        for (const std::string& path : {plain, archive, output, output + ".cs.txt"})
            fs::remove(path);
        for (const std::string& path : {plain, archive})
            P().Files().DeleteFile(Row(path));
        fs::remove(P().ServerCopy(remote));
        fs::remove(P().ServerCopy(remote + ".cs.txt"));
        P().ClearLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, DecimatedOutputNamesTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
