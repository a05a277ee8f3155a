// Files from outside the project: a link dropped into a watched folder, or put in a queued file's place,
// never carries a file from elsewhere to the real FTP or SFTP server; a link inside the project is sent.

#include "tests/e2e/E2eProject.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "utils/FileUtils.h"
#include "utils/ProgramFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;
using E2e::Indented;

constexpr char OutsideWarning[] =
    "WARN: File will not be processed because it is a link to a file outside the project folder:";

struct SwapCase {
    const char* name;
    std::function<void(Domain::UploadProcessParms&)> switches;
    std::string reason; // after the file's path in its error text
};

class OutsideFilesTest : public E2e::E2eTest {
protected:
    // Nothing on the server holds the outside file's content, under any name of this test.
    void ExpectNowhereOnTheServer(const std::string& content) {
        for (const std::string& name : P().RemoteFiles())
            EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(name)).find(content), std::string::npos) << name;
    }

    void ExpectSwappedLinksRefused(const std::vector<SwapCase>& cases, const std::string& targetFolder);

    TestSupport::TempDir elsewhere; // beside the program's folder, as a user's key or another survey is
};

TEST_P(OutsideFilesTest, LinksOutOfTheProjectAreNotSentAndALinkInsideIs) {
    auto& parms = P().Parms();
    parms.p1_run_upload = parms.other_run_upload = true;
    const std::string secret = elsewhere.File("id_rsa");
    TestSupport::WriteFile(secret, "PRIVATE KEY " + P().Tag());
    const std::string projectFile = elsewhere.File("E2E.kvnproj");
    TestSupport::WriteFile(projectFile, "[FTP]\npwd=secret " + P().Tag() + "\n");
    const std::string survey = elsewhere.File(Tagged("x", ".p190"));
    TestSupport::WriteFile(survey, "OTHER SURVEY " + P().Tag());
    const std::string kept = P().Write("store/" + Tagged("y", ".p190"), E2e::Lines("kept ", 20), 0);

    const std::string report = P().PathOf("Other/" + P().Tag() + "/report.txt");
    const std::string notes = P().PathOf("Other/" + P().Tag() + "/notes.txt");
    const std::string line9 = P().PathOf("P1/" + Tagged("line9", ".p190"));
    const std::string inside = P().PathOf("P1/" + Tagged("y", ".p190"));
    fs::create_directories(fs::path(report).parent_path());
    fs::create_symlink(secret, report);
    fs::create_symlink(projectFile, notes);
    fs::create_symlink(survey, line9);
    fs::create_symlink("../store/" + Tagged("y", ".p190"), inside);
    QueueInTwoPasses(1);
    for (const std::string& path : {report, notes, line9})
        EXPECT_TRUE(P().Logged({OutsideWarning, "WARN: " + Indented(path)})) << path;
    EXPECT_EQ(P().Count(OutsideWarning), 3);
    ASSERT_TRUE(P().Run());

    const std::string remote = "P1/" + Tagged("y", ".p190");
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote)), TestSupport::ReadFile(kept));
    EXPECT_EQ(Row(inside).upload_status, Domain::ToInt(UploadStatus::Processed));
    ExpectNowhereOnTheServer(P().Tag() + "\n");
    ExpectNowhereOnTheServer("PRIVATE KEY");
    ExpectNowhereOnTheServer("OTHER SURVEY");
}

// A survey file queued by hand from anywhere is sent to the folder of its type, as before: only files of the
// project are held to it.
TEST_P(OutsideFilesTest, ASurveyFileQueuedByHandFromOutsideTheProjectIsStillSent) {
    P().Parms().p1_run_upload = true;
    const std::string original = elsewhere.File(Tagged("picked", ".p190"));
    TestSupport::WriteFile(original, E2e::Lines("picked ", 20));
    const std::string picked = elsewhere.File(Tagged("linked", ".p190"));
    fs::create_symlink(original, picked);
    UploadFile row;
    row.path = picked;
    row.size = static_cast<std::int64_t>(fs::file_size(picked));
    row.modified_date = Utils::GetFileTime(picked);
    row.upload_file_type = Domain::ToInt(Domain::UploadFileType::P1);
    ASSERT_TRUE(P().Files().SaveFile(row));
    ASSERT_TRUE(P().Run());

    const std::string remote = "P1/" + Tagged("linked", ".p190");
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote)), TestSupport::ReadFile(original));
    EXPECT_EQ(Row(picked).upload_status, Domain::ToInt(UploadStatus::Processed));
}

// Puts a link to an outside copy of the queued file in its place just before the step that first reads it
// is made, after every check the run makes on the path: only the step's own open can refuse it. The copy has
// the file's size and time, so that nothing but where it lies tells it from the queued file.
class SwappingFactory final : public Domain::StepFactory {
public:
    SwappingFactory(std::string queued, std::string outside)
        : queued(std::move(queued)), outside(std::move(outside)) {}

    Domain::DecimationStep CreateDecimation(const std::string& inputPath) override {
        SwapIf(inputPath);
        return real.CreateDecimation(inputPath);
    }
    std::unique_ptr<App::ThreadableProcess> CreateZip(const std::string& zipPath,
                                                      const std::string& filePath) override {
        SwapIf(filePath);
        return real.CreateZip(zipPath, filePath);
    }
    std::unique_ptr<App::ThreadableProcess> CreateTransfer(const App::FTPConnectionDetails& details,
                                                           const App::FTPProcessParms& parms) override {
        if (parms.operation == App::FTPOperation::Upload)
            SwapIf(parms.source);
        return real.CreateTransfer(details, parms);
    }
    void EndRun() override { real.EndRun(); }

    bool swapped = false;

private:
    void SwapIf(const std::string& path) {
        if (path != queued || swapped)
            return;
        fs::copy_file(queued, outside);
        fs::last_write_time(outside, fs::last_write_time(queued));
        fs::remove(queued);
        fs::create_symlink(outside, queued);
        swapped = true;
    }

    std::string queued;
    std::string outside;
    Domain::DefaultStepFactory real{E2e::TestTimeouts};
};

// A case per step that can read the file first: it is queued, then swapped for a link to a copy in
// `targetFolder` as its step is made; the run must fail it with the reason, having sent or made nothing.
void OutsideFilesTest::ExpectSwappedLinksRefused(const std::vector<SwapCase>& cases,
                                                 const std::string& targetFolder) {
    int minute = 0;
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        P().Parms() = {};
        c.switches(P().Parms());
        const std::string path = P().PathOf("P1/" + Tagged(c.name, ".p190"));
        ASSERT_TRUE(TestSupport::WriteP190Survey(
            path, {.minimumBytes = 1 << 16, .cables = 2, .receiversPerCable = 24}));
        P().SetTime(path, minute++);
        QueueInTwoPasses(1);
        auto factory = std::make_unique<SwappingFactory>(path, targetFolder + "/" + Tagged(c.name, ".p190"));
        SwappingFactory& swapping = *factory;
        P().UseStepFactory(std::move(factory));
        ASSERT_TRUE(P().Run());

        EXPECT_TRUE(swapping.swapped);
        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Failed));
        EXPECT_NE(row.err_msg.find(path + c.reason), std::string::npos) << row.err_msg;
        EXPECT_TRUE(P().RemoteFiles().empty());
        // Nothing was made of the linked file beside the link either.
        EXPECT_FALSE(fs::exists(path + ".~zipped.zip"));
        EXPECT_FALSE(fs::exists(path + ".~decimated_v1.zip"));
    }
}

std::vector<SwapCase> SwapCases(const std::string& reason) {
    return {
        {"upload", [](auto& p) { p.p1_run_upload = true; }, ": " + reason},
        {"zip", [](auto& p) { p.p1_run_upload = p.p1_run_zip = true; }, " (" + reason + ")"},
        {"decimate", [](auto& p) { p.p1_run_upload = p.p1_run_decimate = true; }, " (" + reason + ")"},
    };
}

TEST_P(OutsideFilesTest, ALinkSwappedInAfterQueuingIsRefusedByTheStepThatOpensIt) {
    ExpectSwappedLinksRefused(SwapCases("it is a link to a file outside the project folder"),
                              elsewhere.Path().string());
}

// The same with a link to one of the program's own files inside the project folder (the program kept with
// the survey): each step's own open refuses it, whatever checks the path passed before.
TEST_P(OutsideFilesTest, ALinkToAProgramFileSwappedInAfterQueuingIsRefusedByTheStepThatOpensIt) {
    const std::string projects = P().PathOf("Project");
    fs::create_directories(projects);
    const Utils::ProgramFilesRegistration registration(
        {.files = {}, .folders = {projects}, .updateDownloads = {}});
    ExpectSwappedLinksRefused(SwapCases(Utils::ProgramFileReason), projects);
}

INSTANTIATE_TEST_SUITE_P(Servers, OutsideFilesTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
