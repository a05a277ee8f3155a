#include "tests/e2e/E2eProject.h"

#include "tests/support/Shell.h"
#include "transfer/FTP.h"
#include "transfer/FTPObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace E2e {

namespace fs = std::filesystem;

namespace {

constexpr char DatabaseName[] = "main_db.db";
constexpr char ProjectName[] = "E2E";
constexpr char UploadStatusPrefix[] = "Uploading file: ";
// Long enough for a loaded machine, short enough that a hung step fails the test instead of the suite.
constexpr std::chrono::seconds RunTimeout{90};
const std::vector<std::string> RemoteTypeFolders = {"P1", "P2", "SPS"};

// A moment well in the past, at a whole second, so that times survive the database's milliseconds.
fs::file_time_type BaseTime() {
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    return std::chrono::floor<std::chrono::seconds>(base);
}

class SilentObserver final : public App::FTPObserver {
public:
    void OnProgress(int) override {}
    void OnMessage(const std::string&) override {}
    void OnOperationComplete(App::FTPOperation, App::FTPResult) override {}
};

} // namespace

void ControllerStandIn::ShowProgress(const std::string& text, int percent) {
    progress.push_back({text, percent});
    if (onProgress)
        onProgress(progress.back());
}

void ControllerStandIn::ReportMessage(const std::string& text) {
    if (!text.empty())
        logger.Debug(text);
}

void ControllerStandIn::UpdateFile(Domain::UploadFile& file) {
    if (!manager.SaveFile(file))
        logger.Warn("Unable to update file.");
}

bool ControllerStandIn::UploadUnderway() const {
    return std::any_of(progress.begin(), progress.end(), [](const Progress& shown) {
        return shown.text.starts_with(UploadStatusPrefix) && shown.percent > 0 && shown.percent < 100;
    });
}

E2eProject::E2eProject(const TestSupport::TestServer& server, std::string tag)
    : server(server), tag(std::move(tag)), root(dir.File("survey")), projects(dir.File("Project")) {
    for (const char* folder : {"P1", "P2", "SPS", "Other"})
        fs::create_directories(PathOf(folder));
    fs::create_directories(projects.GetProjectsFolder());
    logger.AddStream(std::make_unique<LogRecorder>(logLines));
    logger.SetDebugEnabled(true);
    App::KVNProject& project = appData.project;
    project.name = ProjectName;
    project.project_root_dir = root;
    project.ftp_connection.name = server.protocol;
    project.ftp_connection.details = TestSupport::ConnectionDetails(server);
    project.process_parms = {};
    project.process_parms.p1_run_upload = false; // every switch off; each test turns on what it needs
    if (!manager.SetProject(dir.File(DatabaseName), ProjectName))
        throw std::runtime_error("Unable to select the project in the database");
    mainProcess = std::make_unique<Domain::MainProcess>(
        &appData, &logger, &controller, std::make_unique<Domain::DefaultStepFactory>(TestTimeouts));
    RemoveRemoteFiles();
}

E2eProject::~E2eProject() {
    mainProcess.reset();
    RemoveRemoteFiles();
}

void E2eProject::UseStepFactory(std::unique_ptr<Domain::StepFactory> factory) {
    mainProcess = std::make_unique<Domain::MainProcess>(&appData, &logger, &controller, std::move(factory));
}

std::string E2eProject::PathOf(const std::string& relative) const {
    return root + "/" + relative;
}

std::string E2eProject::Write(const std::string& relative, const std::string& content, int minute) {
    const std::string path = PathOf(relative);
    fs::create_directories(fs::path(path).parent_path());
    TestSupport::WriteFile(path, content);
    SetTime(path, minute);
    return path;
}

void E2eProject::SetTime(const std::string& path, int minute) {
    fs::last_write_time(path, BaseTime() + std::chrono::minutes(minute));
}

void E2eProject::Append(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << content;
}

std::unique_ptr<EngineDriver> E2eProject::StartDriver(const std::vector<std::string>& options) {
    if (!projects.WriteProject(appData.project))
        throw std::runtime_error("Unable to write the project file");
    std::vector<std::string> arguments = {dir.Path().string(), ProjectName, "--timeouts",
                                          std::to_string(TestTimeouts.connect.count()),
                                          std::to_string(TestTimeouts.idle.count())};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return std::make_unique<EngineDriver>(arguments);
}

bool E2eProject::StartRun() {
    completionsAtStart = controller.completions;
    return mainProcess->Start();
}

bool E2eProject::WaitForRunEnd() {
    return WaitUntil(
        [this] { return controller.completions > completionsAtStart && !mainProcess->IsRunning(); });
}

bool E2eProject::WaitUntil(const std::function<bool()>& done) {
    return pump.WaitUntil(done, RunTimeout);
}

std::vector<std::string> E2eProject::RemoteFiles() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const std::string& folder : RemoteTypeFolders) {
        for (fs::directory_iterator it(server.loginDir / folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (it->is_regular_file() && name.find(tag) != std::string::npos)
                names.push_back(folder + "/" + name);
        }
        error.clear();
    }
    const fs::path other = server.rootDir / "Other" / tag;
    for (fs::recursive_directory_iterator it(other, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file())
            names.push_back("/" + fs::relative(it->path(), server.rootDir).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string E2eProject::ServerCopy(const std::string& remoteName) const {
    return server.LocalPath(remoteName).string();
}

void E2eProject::PutRemote(const std::string& remoteName, const std::string& content) {
    const std::string local = dir.File("put-" + std::to_string(logLines.size()));
    TestSupport::WriteFile(local, content);
    SilentObserver observer;
    App::FTPConnectionDetails details = TestSupport::ConnectionDetails(server);
    const auto client = App::FTP::Create(details, &observer);
    client->SetTimeouts({std::chrono::seconds(10), std::chrono::seconds(20)});
    // Each folder of the name in turn; one that exists already is refused, which does no harm.
    const fs::path remote(remoteName);
    fs::path folder;
    for (const auto& part : remote.parent_path()) {
        folder /= part;
        if (folder != "/")
            client->CreateDirectory(folder.generic_string());
    }
    if (!client->Upload(local, remoteName))
        throw std::runtime_error("Unable to put " + remoteName +
                                 " on the server: " + client->GetErrorsText());
    client->Disconnect();
}

bool E2eProject::Logged(const std::vector<std::string>& lines) const {
    return std::search(logLines.begin(), logLines.end(), lines.begin(), lines.end()) != logLines.end();
}

long E2eProject::Count(const std::string& line) const {
    return std::count(logLines.begin(), logLines.end(), line);
}

void E2eProject::RemoveRemoteFiles() const {
    std::error_code ignored;
    for (const std::string& name : RemoteFiles())
        fs::remove(server.LocalPath(name), ignored);
    fs::remove_all(server.rootDir / "Other" / tag, ignored);
}

void E2eTest::SetUp() {
    const auto server = TestSupport::FindTestServer(GetParam());
    if (!server)
        GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
    project = std::make_unique<E2eProject>(*server, UniqueTag());
}

std::string E2eTest::Tagged(const std::string& stem, const std::string& extension) const {
    return stem + "_" + project->Tag() + extension;
}

std::string Patterned(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    return content;
}

std::string Lines(const std::string& prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += prefix + std::to_string(1000 + i) + "\r\n";
    return text;
}

int ClosedPort() {
    return TestSupport::ClosedPort();
}

std::string UniqueTag() {
    const auto* const test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->name()) + "-" + std::to_string(getpid());
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

std::string Sha256Sum(const std::string& path) {
    const TestSupport::CommandResult result =
        TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path));
    if (result.exitCode != 0 || result.output.size() < 64)
        return "";
    return result.output.substr(0, 64);
}

std::string Unzip(const std::string& options, const std::string& archive) {
    return TestSupport::RunCommand("unzip " + options + " " + TestSupport::ShellQuote(archive)).output;
}

} // namespace E2e
