/*
 * Table-driven checks of the functions that turn a failed libcurl transfer, held as a CurlOutcome,
 * into words and categories. RefusalText words a server's refusal for a given remote name.
 * ConnectionFailureOf sorts a failure by whether and how the server answered. FailureInWords
 * replaces libcurl texts that say nothing useful. ExplainUploadFailure classifies a failed upload
 * and may call back to ask the server how much of the file it holds. The helpers Refused and
 * Flagged build the outcomes, and each table row carries a label that is printed when its
 * expectation fails.
 */
#include "transfer/CurlFailures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using App::CurlOutcome;

// Builds an outcome from the curl code, libcurl's message, and the server's last reply code and
// text. SFTP cases pass 0 and "" because they have no FTP reply.
CurlOutcome Refused(CURLcode code, long replyCode, std::string reply, std::string message = "") {
    CurlOutcome outcome(code, std::move(message));
    outcome.replyCode = replyCode;
    outcome.reply = std::move(reply);
    return outcome;
}

// Overwrites both flags, whatever the outcome held before. This lets a row state "login taken but
// never connected" apart from "connected".
CurlOutcome Flagged(CurlOutcome outcome, bool connected, bool loginTaken) {
    outcome.connected = connected;
    outcome.loginTaken = loginTaken;
    return outcome;
}

// Replies of real servers to a request they refused, and what the error list says of them.
TEST(CurlFailuresTest, RefusalsSayWhenTheDiskIsFullOrTheNameTooLong) {
    // The part after "P2/" is 256 bytes. That is one more than the name of the last case, which
    // gets the plain refusal without the name-too-long wording.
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
    // Loops with EXPECT rather than ASSERT, so every row is checked even after one fails. Example:
    // "FTP 552 to STOR" has code CURLE_UPLOAD_FAILED and reply 552, and gives "Error 25: the
    // server's disk is full: 552 Quota exceeded". The 451 row keeps only the server's text.
    for (const auto& c : cases)
        EXPECT_EQ(App::RefusalText(c.outcome, c.name), c.text) << c.what;
}

// A failed connection is told by whether and how the server answered: its refusal of the login, an error
// reply of its own before the connection ended, or nothing.
TEST(CurlFailuresTest, AFailedConnectionSaysWhetherTheServerAnswered) {
    using App::ConnectionFailure;
    // The rows fix these rules. A 530 reply or a bare login denial is LoginRefused. A 500 or 421
    // reply is ServerFailed, even under a login denial or over a working connection. No useful
    // reply is NoAnswer. A login taken without a working connection is ServerFailed. Any other
    // failure over a working connection is Broken.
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
        {"SFTP login taken, then the session ended",
         Flagged(Refused(CURLE_FAILED_INIT, 0, "", "Failure initializing sftp session"), false, true),
         ConnectionFailure::ServerFailed},
        {"reset over a working connection", Flagged(Refused(CURLE_SEND_ERROR, 150, "150 Ok"), true, true),
         ConnectionFailure::Broken},
        {"silent over a working connection", Flagged(Refused(CURLE_OPERATION_TIMEDOUT, 0, ""), true, false),
         ConnectionFailure::Broken},
        {"vsftpd failing over a working connection",
         Flagged(Refused(CURLE_RECV_ERROR, 500, "500 OOPS: priv_sock_get_int"), true, true),
         ConnectionFailure::ServerFailed},
    };
    // Every row's outcome goes through the function alone; no server is involved.
    for (const auto& c : cases)
        EXPECT_EQ(App::ConnectionFailureOf(c.outcome), c.failure) << c.what;
}

// libcurl's texts for a connection that ended say nothing of it to the operator; words that do take their
// place. Every other text of libcurl's stays as it is.
TEST(CurlFailuresTest, AConnectionThatEndedIsSaidInWords) {
    // Builds an outcome from the code alone, with no message. The text under test comes separately
    // as libcurlText.
    const auto with = [](CURLcode code, bool peerClosed, bool writeRefused = false, long replyCode = 0) {
        CurlOutcome outcome(code);
        outcome.peerClosed = peerClosed;
        outcome.writeRefused = writeRefused;
        outcome.replyCode = replyCode;
        return outcome;
    };
    // libcurl's generic text for CURLE_SSH. It appears as an expected result too, for the case
    // where nothing more is known.
    constexpr char sshLayer[] = "Error in the SSH layer";
    const struct {
        const char* what;
        CurlOutcome outcome;
        std::string libcurlText;
        std::string text;
    } cases[] = {
        {"FTP control connection ended", with(CURLE_RECV_ERROR, true), "response reading failed (errno: 115)",
         "The connection to the server ended before the server answered"},
        {"FTP control connection failed", with(CURLE_RECV_ERROR, false), "response reading failed (errno: 0)",
         "The connection to the server ended before the server answered"},
        {"SFTP session ended in a write", with(CURLE_SSH, true), sshLayer,
         "The connection to the server ended"},
        {"SFTP write refused", with(CURLE_SSH, false, true), sshLayer,
         "The server refused to write the file"},
        {"SFTP command whose session ended", with(CURLE_QUOTE_ERROR, true),
         "rename command failed: No such file or directory", "The connection to the server ended"},
        // What libcurl can tell stays its own.
        {"SFTP open refused", with(CURLE_SSH, false), "Upload failed: Failure (4/-31)",
         "Upload failed: Failure (4/-31)"},
        {"SFTP command refused", with(CURLE_QUOTE_ERROR, false), "rename command failed: Permission denied",
         "rename command failed: Permission denied"},
        {"FTP command refused, then closed", with(CURLE_QUOTE_ERROR, true, false, 550),
         "QUOT command failed with 550", "QUOT command failed with 550"},
        {"SSH failure of another kind", with(CURLE_SSH, false), sshLayer, sshLayer},
        {"reset", with(CURLE_SEND_ERROR, true), "Send failure: Connection reset by peer",
         "Send failure: Connection reset by peer"},
    };
    // Per the rows: CURLE_RECV_ERROR becomes "ended before the server answered" whether or not the
    // peer closed. A closed peer on an SSH or quote error becomes "ended", and writeRefused
    // becomes "refused to write". A reply code (550) or a send error keeps libcurl's text.
    for (const auto& c : cases)
        EXPECT_EQ(App::FailureInWords(c.outcome, c.libcurlText), c.text) << c.what;
}

// Only a server that refused a write or a close over a connection it kept open may be out of room; an
// upload whose connection broke (reset, closed, silent), whatever it had sent, failed for the connection.
// The server is asked how much it holds only to word a refusal.
TEST(CurlFailuresTest, OnlyARefusedWriteOrCloseMayMeanAFullDisk) {
    using App::ConnectionFailure;
    using App::UploadFailure;
    // Always marks the connection as working, so every row built with it counts as a failure over
    // a connection that had been up.
    const auto sent = [](CurlOutcome outcome, std::int64_t bytes, bool peerClosed = false) {
        outcome.sent = bytes;
        outcome.peerClosed = peerClosed;
        outcome.connected = true;
        return outcome;
    };
    // The rows use brokeOff when the probe reports stored bytes above zero and notWritten when it
    // reports 0. For example, "451 after part of the file" stores 4 and gets brokeOff, while
    // "nothing stored" stores 0 and gets notWritten.
    constexpr char brokeOff[] = "the server broke off the upload, its disk may be full: ";
    constexpr char notWritten[] = "the server could not write the file, its disk may be full: ";
    // Classified by how the connection ended. With peerClosed it is a Connection failure; without
    // it, over a working connection, it is a refused write (Storage) and the probe is asked.
    const CurlOutcome sshFailure = Refused(CURLE_SSH, 0, "", "Error in the SSH layer");
    // The closeRefused flag alone makes this a Storage failure even though the outcome never went
    // through sent.
    CurlOutcome closeRefused = Refused(CURLE_SSH, 0, "", "The server did not close the file");
    closeRefused.closeRefused = true;
    CurlOutcome writeRefused = Refused(CURLE_SSH, 0, "", "The server refused to write the file");
    writeRefused.writeRefused = true;
    const struct {
        const char* what;
        CurlOutcome outcome;
        // Passed to ExplainUploadFailure as whether the connection is still open for the probe.
        bool connectionOpen;
        std::int64_t stored; // what the server holds of the file
        UploadFailure kind;
        // Whether the probe must have been called. A 452 reply says outright that the disk is
        // full, so it is not asked. Connection failures and request refusals never ask.
        bool asked;
        std::string reason; // what follows "Error <code>: "
        // The default of None means only rows that name a failure expect the upload to count as a
        // failure of the connection.
        ConnectionFailure connection = ConnectionFailure::None;
    } cases[] = {
        {"452 reply", sent(Refused(CURLE_PARTIAL_FILE, 452, "452 No room"), 9), true, 0,
         UploadFailure::Storage, false, "the server's disk is full: 452 No room"},
        {"451 reply after part of the file",
         sent(Refused(CURLE_SEND_ERROR, 451, "451 Failure writing to local file."), 9), false, 4,
         UploadFailure::Storage, true, brokeOff + std::string("451 Failure writing to local file.")},
        {"451 reply, nothing stored", sent(Refused(CURLE_PARTIAL_FILE, 451, "451 Failure writing."), 65),
         true, 0, UploadFailure::Storage, true, notWritten + std::string("451 Failure writing.")},
        {"reset mid-transfer", sent(Refused(CURLE_SEND_ERROR, 150, "150 Ok", "Connection reset"), 9, true),
         false, 9, UploadFailure::Connection, false, "Connection reset", ConnectionFailure::Broken},
        {"reset before any byte", sent(Refused(CURLE_SEND_ERROR, 150, "150 Ok", "Connection reset"), 0),
         false, 0, UploadFailure::Connection, false, "Connection reset", ConnectionFailure::Broken},
        {"server fell silent", sent(Refused(CURLE_OPERATION_TIMEDOUT, 0, "", "Silent"), 9), false, 9,
         UploadFailure::Connection, false, "Silent", ConnectionFailure::Broken},
        {"SFTP session killed mid-transfer", sent(sshFailure, 9, true), false, 9, UploadFailure::Connection,
         false, "Error in the SSH layer", ConnectionFailure::Broken},
        {"SFTP session killed before any byte", sent(sshFailure, 0, true), false, 0,
         UploadFailure::Connection, false, "Error in the SSH layer", ConnectionFailure::Broken},
        {"SFTP session ended after the login",
         Flagged(Refused(CURLE_FAILED_INIT, 0, "", "Failure initializing sftp session"), false, true), false,
         0, UploadFailure::Connection, false, "Failure initializing sftp session",
         ConnectionFailure::ServerFailed},
        {"SFTP write refused at once", sent(sshFailure, 0), false, 0, UploadFailure::Storage, true,
         notWritten + std::string("Error in the SSH layer")},
        {"SFTP write refused later", sent(sshFailure, 9), false, 24576, UploadFailure::Storage, true,
         brokeOff + std::string("Error in the SSH layer")},
        {"SFTP write refused, seen so, before libcurl closed", writeRefused, true, 0, UploadFailure::Storage,
         true, notWritten + std::string("The server refused to write the file")},
        {"SFTP close refused", closeRefused, true, 9, UploadFailure::Storage, true,
         brokeOff + std::string("The server did not close the file")},
        {"SFTP open refused with a bare failure", Refused(CURLE_SSH, 0, "", "Upload failed: Failure (4/-31)"),
         true, 0, UploadFailure::Request, false, "Upload failed: Failure (4/-31)"},
        {"SFTP open refused", sent(Refused(CURLE_REMOTE_ACCESS_DENIED, 0, "", "Permission denied"), 0), true,
         0, UploadFailure::Request, false, "Permission denied"},
        {"FTP name refused", sent(Refused(CURLE_UPLOAD_FAILED, 553, "553 Could not create file."), 0), true,
         0, UploadFailure::Request, false, "553 Could not create file."},
    };
    for (const auto& c : cases) {
        // Labels every expectation of this iteration with the row's name.
        SCOPED_TRACE(c.what);
        bool asked = false;
        // Records whether it was called and answers with the row's stored size. Example: the "SFTP
        // write refused later" row reports 24576, which selects brokeOff.
        const App::StoredBytesProbe probe = [&] {
            asked = true;
            return c.stored;
        };
        // The remote name is fixed here; the outcome, connectionOpen and probe vary per row.
        const auto report = App::ExplainUploadFailure(c.outcome, "P2/a", c.connectionOpen, probe);
        EXPECT_EQ(report.kind, c.kind);
        EXPECT_EQ(asked, c.asked);
        // The numeric curl code leads the text, so each row's reason covers only what follows
        // "Error <code>: ".
        EXPECT_EQ(report.text, "Error " + std::to_string(c.outcome.code) + ": " + c.reason);
        EXPECT_EQ(report.connection, c.connection);
    }
}

} // namespace
