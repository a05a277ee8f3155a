#include "gui/FTPOptionsFrame.h"

#include "tests/gui/DialogTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/BenchServers.h"
#include "tests/support/LocalHttpServer.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>

namespace {

using App::FTPConnectionDetails;
using Gui::MessageKind;
using GuiTest::Child;

auto Fields(const FTPConnectionDetails& d) {
    return std::tie(d.type, d.setup, d.host, d.port, d.user, d.pwd);
}

class FTPOptionsFrameTest : public testing::Test {
protected:
    QWidget host;
    std::unique_ptr<Gui::TFTPOptionsFrame> frame;
    GuiTest::ScriptedMessageBoxes boxes;

    void Load(const FTPConnectionDetails& details) {
        frame = std::make_unique<Gui::TFTPOptionsFrame>(details, &host);
    }
    QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(frame.get(), name); }
    QAbstractButton* Button(const char* name) const { return Child<QAbstractButton>(frame.get(), name); }

    // Clicks Test and waits for its box; the box's text, or "" when none came.
    std::string RunTest() {
        boxes.shown.clear();
        QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
        DialogTest::WaitUntil([&] { return !boxes.shown.empty(); });
        return boxes.shown.empty() ? std::string() : boxes.shown.back().text;
    }
};

TEST_F(FTPOptionsFrameTest, TheFieldsShowTheRecordAndGiveItBack) {
    const FTPConnectionDetails details{0, 0, "ftp.example.com", 2121, "surveyor", "s3cret"};
    Load(details);
    EXPECT_FALSE(Button("FTPTypeSFTP")->isChecked());
    EXPECT_TRUE(Button("FTPTypeBasicFTP")->isChecked());
    EXPECT_EQ(Edit("FTPHost")->text(), "ftp.example.com");
    EXPECT_EQ(Edit("FTPPort")->text(), "2121");
    EXPECT_EQ(Edit("FTPUser")->text(), "surveyor");
    EXPECT_EQ(Edit("FTPPwd")->text(), "s3cret");
    // The built-in account choice is not shown, and saving the project keeps it.
    EXPECT_EQ(Fields(frame->GetConnectionDetails()), Fields(details));

    Load({1, 2, "", 22, "", ""});
    EXPECT_TRUE(Button("FTPTypeSFTP")->isChecked());
    EXPECT_FALSE(Button("FTPTypeBasicFTP")->isChecked());

    // No such protocol: neither is ticked, and it is given back as it was, never as plain FTP, which would
    // send the password in clear; ticking one chooses it.
    Load({7, 0, "", 22, "", ""});
    EXPECT_FALSE(Button("FTPTypeSFTP")->isChecked());
    EXPECT_FALSE(Button("FTPTypeBasicFTP")->isChecked());
    EXPECT_EQ(frame->GetConnectionDetails().type, 7);
    EXPECT_EQ(frame->GetConnectionDetails().setup, 0);
    QTest::mouseClick(Button("FTPTypeSFTP"), Qt::LeftButton);
    EXPECT_EQ(frame->GetConnectionDetails().type, 1);
    EXPECT_EQ(frame->GetConnectionDetails().setup, 0);
}

TEST_F(FTPOptionsFrameTest, HostAndUserAreTrimmedThePasswordIsNotAndAPortThatIsNoNumberIsZero) {
    Load({});
    const struct {
        const char* port;
        int expected;
    } ports[] = {{"abc", 0}, {"", 0}, {" 2222 ", 2222}, {"22x", 0}};
    for (const auto& port : ports) {
        Edit("FTPPort")->setText(port.port); // past the digits-only check, as pasted text might come
        EXPECT_EQ(frame->GetConnectionDetails().port, port.expected) << port.port;
    }
    Edit("FTPHost")->setText("  host.example.com\t");
    Edit("FTPUser")->setText(" user ");
    Edit("FTPPwd")->setText(" pass word ");
    const FTPConnectionDetails details = frame->GetConnectionDetails();
    EXPECT_EQ(details.host, "host.example.com");
    EXPECT_EQ(details.user, "user");
    EXPECT_EQ(details.pwd, " pass word ");
    EXPECT_EQ(Edit("FTPHost")->text(), "  host.example.com\t"); // the fields keep what was typed
}

// A port outside 1 to 65535 is refused before the test tries it (which would take it for no host at all),
// saying so; the frame never starts a connection with it.
TEST_F(FTPOptionsFrameTest, APortOutsideItsRangeIsRefusedSayingSo) {
    Load({0, 2, "127.0.0.1", 21, "u", "p"});
    for (const char* port : {"0", "70000", "", "65536"}) {
        SCOPED_TRACE(port);
        Edit("FTPPort")->setText(port);
        boxes.shown.clear();
        EXPECT_FALSE(frame->CheckPort());
        QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
        EXPECT_FALSE(frame->IsTesting());
        ASSERT_EQ(boxes.shown.size(), 2u);
        for (const auto& box : boxes.shown) {
            EXPECT_EQ(box.text, "The port must be a number from 1 to 65535.");
            EXPECT_EQ(box.kind, MessageKind::Warning);
        }
    }
    for (const char* port : {"1", "65535", "2252"}) {
        Edit("FTPPort")->setText(port);
        EXPECT_TRUE(frame->CheckPort()) << port;
    }
    // Six digits cannot be typed at all.
    Edit("FTPPort")->clear();
    QTest::keyClicks(Edit("FTPPort"), "700001");
    EXPECT_EQ(Edit("FTPPort")->text(), "70000");
}

// A protocol the program does not know is told at Test, and nothing is tried: not even plain FTP, which the
// frame would give back with neither protocol ticked.
TEST_F(FTPOptionsFrameTest, AnUnknownProtocolIsToldAtTestAndNothingIsTried) {
    Load({7, 2, "127.0.0.1", 21, "u", "p"});
    EXPECT_EQ(RunTest(), "The connection is not valid: the protocol (type 7) is unknown, it is 0 (FTP) or 1 "
                         "(SFTP).");
    EXPECT_FALSE(frame->IsTesting());
    EXPECT_EQ(boxes.shown.back().kind, MessageKind::Warning);
    // The same in the real box.
    Gui::MessageBoxPresenter* const scripted = Gui::SetMessageBoxPresenter(nullptr);
    QString shown;
    GuiTest::WhenModal([&](QWidget* box) {
        shown = Child<QLabel>(box, "qt_msgbox_label")->text();
        GuiTest::Screenshot(box, "connection-test-unknown-protocol");
        box->close();
    });
    QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20'000));
    Gui::SetMessageBoxPresenter(scripted);
    EXPECT_EQ(shown.toStdString(), boxes.shown.back().text);
}

// Choosing the other protocol takes its usual port along when the port is the usual one of the protocol left
// (21 for FTP, 22 for SFTP); a port of the user's own stays.
TEST_F(FTPOptionsFrameTest, AUsualPortFollowsTheProtocolChosen) {
    const struct {
        int type;
        const char* port;
        const char* clicked;
        const char* expected;
    } cases[] = {
        {1, "22", "FTPTypeBasicFTP", "21"},     {0, "21", "FTPTypeSFTP", "22"},
        {1, "2252", "FTPTypeBasicFTP", "2252"}, {0, "2121", "FTPTypeSFTP", "2121"},
        {1, "21", "FTPTypeBasicFTP", "21"},     {1, "22", "FTPTypeSFTP", "22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clicked) + " from port " + c.port);
        Load({c.type, 2, "h", 0, "u", "p"});
        Edit("FTPPort")->setText(c.port);
        Button(c.clicked)->click();
        EXPECT_EQ(Edit("FTPPort")->text().toStdString(), c.expected);
    }
}

TEST_F(FTPOptionsFrameTest, ClearGivesTheDefaultsAndKeepsTheShowBox) {
    Load({0, 2, "h", 21, "u", "p"});
    Button("ShowFTPPwd")->click();
    Button("ClearButton")->click();
    EXPECT_EQ(Fields(frame->GetConnectionDetails()), Fields(FTPConnectionDetails()));
    EXPECT_TRUE(Button("FTPTypeSFTP")->isChecked());
    EXPECT_EQ(Edit("FTPPort")->text(), "22");
    EXPECT_TRUE(Button("ShowFTPPwd")->isChecked());
}

TEST_F(FTPOptionsFrameTest, ThePasswordIsMaskedWithStarsUnlessShowIsTicked) {
    Load({1, 2, "h", 22, "u", "pw d"});
    host.show();
    QLineEdit* password = Edit("FTPPwd");
    EXPECT_FALSE(Button("ShowFTPPwd")->isChecked());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->displayText(), "****");
    Button("ShowFTPPwd")->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(password->displayText(), "pw d");
    Button("ShowFTPPwd")->click();
    EXPECT_EQ(password->displayText(), "****");
}

class ConnectionTestTest : public FTPOptionsFrameTest, public testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        const auto found = TestSupport::FindTestServer(GetParam());
        if (!found)
            GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
        server = *found;
    }
    TestSupport::TestServer server;
};

// The warning keeps its sentence and says why, as the loopback servers answer a wrong password, a port
// nothing listens on and an empty host.
TEST_P(ConnectionTestTest, TheRightAccountConnectsAndAFailedOneSaysWhyInTime) {
    Load(TestSupport::ConnectionDetails(server));
    host.resize(600, 286);
    host.show();
    GuiTest::Screenshot(&host, "ftp-options-frame");
    EXPECT_EQ(RunTest(), "Connection successful.");
    EXPECT_EQ(boxes.shown.back().kind, MessageKind::Information);

    const std::string warning = "Unable to connect, please check the FTP options.\n\n";
    FTPConnectionDetails wrong = TestSupport::ConnectionDetails(server);
    wrong.pwd += "-wrong";
    Load(wrong);
    EXPECT_EQ(RunTest(), warning + "Login refused: check the user and the password.");
    EXPECT_EQ(boxes.shown.back().kind, MessageKind::Warning);
    // The same answer in the real box.
    Gui::MessageBoxPresenter* const scripted = Gui::SetMessageBoxPresenter(nullptr);
    QString shown;
    GuiTest::WhenModal([&](QWidget* box) {
        shown = Child<QLabel>(box, "qt_msgbox_label")->text();
        GuiTest::Screenshot(box, "connection-test-login-refused");
        box->close();
    });
    QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 20'000));
    Gui::SetMessageBoxPresenter(scripted);
    EXPECT_EQ(shown.toStdString(), warning + "Login refused: check the user and the password.");

    wrong = TestSupport::ConnectionDetails(server);
    wrong.port = TestSupport::DeadLoopbackPort();
    Load(wrong);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTest(),
              warning + "Connection refused: check the host and the port, and that the server is running.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)); // ends; not a speed test

    Load({GetParam() == "SFTP" ? 1 : 0, 2, "", 22, "u", "p"});
    EXPECT_EQ(RunTest().substr(0, warning.size()), warning);
    EXPECT_GT(boxes.shown.back().text.size(), warning.size()) << "a reason follows";
    EXPECT_TRUE(Button("TestButton")->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectionTestTest, testing::Values("FTP", "SFTP"));

TEST_F(FTPOptionsFrameTest, WhileATestRunsTheWindowIsFreeAndClosingTheFrameEndsTheTest) {
    const TestSupport::SilentListener silent; // takes the connection and never answers
    Load({0, 2, "127.0.0.1", silent.Port(), "u", "p"});
    QTest::mouseClick(Button("TestButton"), Qt::LeftButton);
    EXPECT_TRUE(frame->IsTesting());
    EXPECT_FALSE(Button("TestButton")->isEnabled());
    EXPECT_EQ(Child<QLabel>(frame.get(), "TestStatusLabel")->text(),
              "Testing the connection to 127.0.0.1...");
    // Work in the background, not the hourglass: the dialog around the frame still takes its Cancel.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // The event loop goes on: the fields can be edited while the server keeps the test waiting.
    QTest::qWait(300);
    Edit("FTPHost")->setText("other");
    EXPECT_TRUE(frame->IsTesting());

    const auto started = std::chrono::steady_clock::now();
    frame.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    QTest::qWait(50);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The reason comes from the client's "Error <libcurl code>: <detail>" line; codes without words of their
// own show the detail.
TEST(ConnectionFailureReason, EachFailureHasItsWords) {
    const struct {
        std::vector<std::string> errors;
        std::string reason;
    } cases[] = {
        {{"Unable to connect, please check the connection parameters", "Error 67: Login denied"},
         "Login refused: check the user and the password."},
        {{"Error 6: Could not resolve host: nowhere.invalid"}, "Host not found: check the host name."},
        {{"Error 28: Connection timed out after 30001 milliseconds"},
         "No answer from the server: check the host, the port and the network."},
        {{"Error 7: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"},
         "Connection refused: check the host and the port, and that the server is running."},
        {{"Error 2: Failure establishing ssh session: -2, Failed getting banner"},
         "Failure establishing ssh session: -2, Failed getting banner"},
        {{"SFTP is unable to connect"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gui::ConnectionFailureReason(c.errors), c.reason) << c.reason;
}

} // namespace
