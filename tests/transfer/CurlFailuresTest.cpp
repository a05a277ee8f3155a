#include "transfer/CurlFailures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using App::CurlOutcome;

CurlOutcome Refused(CURLcode code, long replyCode, std::string reply, std::string message = "") {
    CurlOutcome outcome(code, std::move(message));
    outcome.replyCode = replyCode;
    outcome.reply = std::move(reply);
    return outcome;
}

// Replies of real servers to a request they refused, and what the error list says of them.
TEST(CurlFailuresTest, RefusalsSayWhenTheDiskIsFullOrTheNameTooLong) {
    const std::string longName = "P2/" + std::string(256, 'n');
    const struct {
        const char* what;
        CurlOutcome outcome;
        std::string name;
        std::string text;
    } cases[] = {
        {"FTP 452 after the data", Refused(CURLE_PARTIAL_FILE, 452, "452 Insufficient storage space."),
         "P2/a", "Error 18: the server's disk is full: 452 Insufficient storage space."},
        {"FTP 552 to STOR", Refused(CURLE_UPLOAD_FAILED, 552, "552 Quota exceeded"), "P2/a",
         "Error 25: the server's disk is full: 552 Quota exceeded"},
        {"FTP reply naming the full disk", Refused(CURLE_UPLOAD_FAILED, 550, "550 No space left on device"),
         "P2/a", "Error 25: the server's disk is full: 550 No space left on device"},
        {"SFTP no-space status", Refused(CURLE_REMOTE_DISK_FULL, 0, "", "Out of disk space"), "P2/a",
         "Error 70: the server's disk is full: Out of disk space"},
        // Any other refusal is the server's own text.
        {"FTP write failure", Refused(CURLE_PARTIAL_FILE, 451, "451 Failure writing to local file."), "P2/a",
         "Error 18: 451 Failure writing to local file."},
        {"FTP refused long name", Refused(CURLE_UPLOAD_FAILED, 553, "553 Could not create file."), longName,
         "Error 25: the name is too long for the server: 553 Could not create file."},
        {"SFTP refused long name", Refused(CURLE_QUOTE_ERROR, 0, "", "Bad message from SFTP server"),
         longName, "Error 21: the name is too long for the server: Bad message from SFTP server"},
        {"FTP refused name that fits", Refused(CURLE_UPLOAD_FAILED, 553, "553 Could not create file."),
         "P2/" + std::string(255, 'n'), "Error 25: 553 Could not create file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(App::RefusalText(c.outcome, c.name), c.text) << c.what;
}

// A failed connection is told by whether and how the server answered: its refusal of the login, an error
// reply of its own before the connection ended, or nothing.
TEST(CurlFailuresTest, AFailedConnectionSaysWhetherTheServerAnswered) {
    using App::ConnectionFailure;
    const struct {
        const char* what;
        CurlOutcome outcome;
        ConnectionFailure failure;
    } cases[] = {
        {"FTP password refused", Refused(CURLE_LOGIN_DENIED, 530, "530 Login incorrect."),
         ConnectionFailure::LoginRefused},
        {"SFTP password refused", Refused(CURLE_LOGIN_DENIED, 0, "", "Authentication failure"),
         ConnectionFailure::LoginRefused},
        {"vsftpd failing at the login", Refused(CURLE_LOGIN_DENIED, 500, "500 OOPS: cannot change directory"),
         ConnectionFailure::ServerFailed},
        {"vsftpd failing at a transfer", Refused(CURLE_RECV_ERROR, 500, "500 OOPS: priv_sock_get_int"),
         ConnectionFailure::ServerFailed},
        {"closing at the greeting", Refused(CURLE_WEIRD_SERVER_REPLY, 421, "421 Too many users"),
         ConnectionFailure::ServerFailed},
        {"nothing listens", Refused(CURLE_COULDNT_CONNECT, 0, ""), ConnectionFailure::NoAnswer},
        {"dropped mid-transfer", Refused(CURLE_SEND_ERROR, 150, "150 Ok to send data."),
         ConnectionFailure::NoAnswer},
        {"silent after a refusal", Refused(CURLE_OPERATION_TIMEDOUT, 550, "550 No such file."),
         ConnectionFailure::NoAnswer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(App::ConnectionFailureOf(c.outcome), c.failure) << c.what;
}

// An upload that broke off, or whose write or close an SFTP server refused, is the server's lack of room
// only when the server still takes a login; it is asked only about an upload that had sent bytes or that an
// SFTP server refused, and that did not time out. The text says whether the server holds part of the file.
TEST(CurlFailuresTest, AnUploadThatBrokeOffIsTheConnectionOnlyWhenTheServerIsGone) {
    using App::UploadFailure;
    const auto sent = [](CurlOutcome outcome, std::int64_t bytes) {
        outcome.sent = bytes;
        return outcome;
    };
    constexpr char brokeOff[] = "the server broke off the upload, its disk may be full: ";
    constexpr char notWritten[] = "the server could not write the file, its disk may be full: ";
    const CurlOutcome sshFailure = Refused(CURLE_SSH, 0, "", "Error in the SSH layer");
    CurlOutcome closeRefused = Refused(CURLE_SSH, 0, "", "The server did not close the file");
    closeRefused.closeRefused = true;
    const struct {
        const char* what;
        CurlOutcome outcome;
        bool lostConnection;
        bool answers;
        std::int64_t stored; // what the server holds of the file
        UploadFailure kind;
        bool asked;
        std::string reason; // what follows "Error <code>: "
    } cases[] = {
        {"452 reply", sent(Refused(CURLE_PARTIAL_FILE, 452, "452 No room"), 9), true, true, 0,
         UploadFailure::Storage, false, "the server's disk is full: 452 No room"},
        {"451 reply and a reset, server answers",
         sent(Refused(CURLE_PARTIAL_FILE, 451, "451 Failure writing to local file."), 9), true, true, 4,
         UploadFailure::Storage, true, brokeOff + std::string("451 Failure writing to local file.")},
        {"451 reply, nothing stored", sent(Refused(CURLE_PARTIAL_FILE, 451, "451 Failure writing."), 65),
         true, true, 0, UploadFailure::Storage, true, notWritten + std::string("451 Failure writing.")},
        {"reset, server gone", sent(Refused(CURLE_SEND_ERROR, 150, "150 Ok", "Connection reset"), 9), true,
         false, 0, UploadFailure::Connection, true, "Connection reset"},
        {"broke before sending", sent(Refused(CURLE_SEND_ERROR, 150, "150 Ok", "Connection reset"), 0), true,
         true, 0, UploadFailure::Connection, false, "Connection reset"},
        {"server fell silent", sent(Refused(CURLE_OPERATION_TIMEDOUT, 0, "", "Silent"), 9), true, true, 0,
         UploadFailure::Connection, false, "Silent"},
        {"SFTP write refused at once, server answers", sshFailure, true, true, 0, UploadFailure::Storage,
         true, notWritten + std::string("Error in the SSH layer")},
        {"SFTP write refused later, server answers", sshFailure, true, true, 24576, UploadFailure::Storage,
         true, brokeOff + std::string("Error in the SSH layer")},
        {"SFTP session broke, server gone", sshFailure, true, false, 0, UploadFailure::Connection, true,
         "Error in the SSH layer"},
        {"SFTP close refused, connection open", closeRefused, false, true, 9, UploadFailure::Storage, false,
         brokeOff + std::string("The server did not close the file")},
        {"SFTP open refused with a bare failure, connection open",
         Refused(CURLE_SSH, 0, "", "Upload failed: Failure (4/-31)"), false, true, 0, UploadFailure::Request,
         false, "Upload failed: Failure (4/-31)"},
        {"SFTP open refused", sent(Refused(CURLE_REMOTE_ACCESS_DENIED, 0, "", "Permission denied"), 0), false,
         true, 0, UploadFailure::Request, false, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        const App::ServerProbe probe{[&] {
                                         asked = true;
                                         return c.answers;
                                     },
                                     [&] { return c.stored; }};
        const auto report = App::ExplainUploadFailure(c.outcome, "P2/a", c.lostConnection, probe);
        EXPECT_EQ(report.kind, c.kind);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(report.text, "Error " + std::to_string(c.outcome.code) + ": " + c.reason);
    }
}

} // namespace
