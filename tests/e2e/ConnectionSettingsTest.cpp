// Connection settings that name no protocol or server choice the program knows: a run tries nothing, says
// why, and leaves the files queued; once the settings are mended the same files go to the real server.

#include "tests/e2e/E2eProject.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Domain::UploadFile;
using Domain::UploadStatus;

// Takes the server's name as its parameter from the instantiation at the end of the file.
class ConnectionSettingsTest : public E2e::E2eTest {};

TEST_P(ConnectionSettingsTest, AnUnknownProtocolOrServerChoiceTriesNothingAndKeepsTheFilesQueued) {
    // Each case pairs an unknown type or setup with the exact reason expected in the log and as
    // the stop reason: an unknown setup with SFTP, a negative setup with FTP, and an unknown
    // protocol with a custom server.
    const struct {
        int type;
        int setup;
        std::string problem;
    } cases[] = {
        {1, 5,
         "The connection is not valid: the server choice (setup 5) is unknown, it is 0 or 1 (a built-in "
         "account) or 2 (a custom server)"},
        {0, -1,
         "The connection is not valid: the server choice (setup -1) is unknown, it is 0 or 1 (a built-in "
         "account) or 2 (a custom server)"},
        {7, 2, "The connection is not valid: the protocol (type 7) is unknown, it is 0 (FTP) or 1 (SFTP)"},
    };
    P().Parms().p2_run_upload = true;
    const std::string content = E2e::Lines("line ", 50);
    const std::string path = P().Write("P2/" + Tagged("a", ".p294"), content, 0);
    QueueInTwoPasses(1);
    // Kept so that each case changes only type and setup of otherwise valid details, and the last
    // run can restore them.
    const App::FTPConnectionDetails valid = P().Project().ftp_connection.details;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        App::FTPConnectionDetails& details = P().Project().ftp_connection.details;
        details = valid;
        details.type = c.type;
        details.setup = c.setup;
        // Without clearing, the second case would count the first case's warning too and see 2.
        P().ClearLog();
        ASSERT_TRUE(P().Run());

        EXPECT_EQ(P().Count("WARN: " + c.problem), 1);
        EXPECT_TRUE(P().Logged(
            {"WARN: " + c.problem, "WARN: File processing stops; the files stay queued for the next run."}));
        EXPECT_EQ(P().Process().GetStopReason(), c.problem);
        EXPECT_EQ(P().Count("Starting file upload:"), 0);
        // No host lookup in the log shows that no connection was even tried.
        for (const std::string& line : P().Log())
            EXPECT_EQ(line.find("Could not resolve host"), std::string::npos) << line;
        // The file stays Pending with no failed upload counted, so bad settings do not count
        // against it.
        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
        EXPECT_EQ(row.num_failed_uploads, 0);
        EXPECT_TRUE(P().RemoteFiles().empty());
    }

    // With the settings mended, the same queued file and its checksum file reach the server and
    // the stop reason is empty.
    P().Project().ftp_connection.details = valid;
    ASSERT_TRUE(P().Run());
    EXPECT_EQ(P().Process().GetStopReason(), "");
    const std::string remote = "P2/" + Tagged("a", ".p294");
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote)), content);
    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Processed));
}

// Runs the test against both servers, each named by its parameter.
INSTANTIATE_TEST_SUITE_P(Servers, ConnectionSettingsTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
