// What a file's row says when its zip or decimation step cannot make its archive because the archive's name
// would be longer than the file system takes: the same reason for every type, and nothing reaches the server.

#include "tests/e2e/E2eProject.h"
#include "tests/support/P1Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;

class StepTextsTest : public E2e::E2eTest {};

TEST_P(StepTextsTest, AnArchiveNameTooLongSaysSoForEveryType) {
    const struct {
        const char* folder;
        const char* extension;
        const char* suffix; // of the archive the step would make
        std::function<void(Domain::UploadProcessParms&)> switches;
    } cases[] = {
        {"SPS", ".s", ".~zipped.zip", [](auto& p) { p.sps_run_upload = p.sps_run_zip = true; }},
        {"P2", ".p294", ".~zipped.zip", [](auto& p) { p.p2_run_upload = p.p2_run_zip = true; }},
        {"P1", ".p190", ".~decimated_v1.zip", [](auto& p) { p.p1_run_upload = p.p1_run_decimate = true; }},
    };
    int minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        P().Parms() = {};
        c.switches(P().Parms());
        const std::string tail = "_" + P().Tag() + c.extension;
        const std::string name = std::string(250 - tail.size(), 'n') + tail;
        const std::string path = P().PathOf(std::string(c.folder) + "/" + name);
        ASSERT_TRUE(
            TestSupport::WriteP190Survey(path, {.minimumBytes = 4096, .cables = 1, .receiversPerCable = 8}));
        P().SetTime(path, minute++);
        QueueInTwoPasses(1);
        ASSERT_TRUE(P().Run());

        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Failed));
        EXPECT_EQ(row.err_msg, "File processing failed: Unable to write zip file: " + path + c.suffix +
                                   " (the file name is too long)\n");
        EXPECT_TRUE(P().RemoteFiles().empty());
        EXPECT_EQ(TestSupport::FolderNames(P().PathOf(c.folder)), std::vector<std::string>{name});
        fs::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, StepTextsTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
