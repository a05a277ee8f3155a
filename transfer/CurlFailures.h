#pragma once

#include "transfer/CurlSession.h"

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace App {

// True for a failure of the connection itself: the server could not be reached or did not answer, refused
// the login, or the connection broke. Such a failure says nothing about the file or the name the request
// was for, and a later attempt may succeed unchanged. A server's refusal of the request itself, a local file
// that cannot be read and a cancel are no connection failures. libcurl's CURLE_SSH stands for both an SFTP
// server's refusal and a broken SSH session, so it is not counted here: they are told apart by whether the
// server had closed the connection.
bool IsConnectionFailure(CURLcode code);

// The server took the login but the session never became ready: it ended the session (an SFTP server
// whose chroot cannot be entered).
bool SessionNeverReady(const CurlOutcome& outcome);

// What a failure of the connection itself was: a login the server refused (FTP's 530, an SFTP server's
// authentication failure), an error reply of the server's own before the connection ended (vsftpd's "500
// OOPS: ..."), a server that took the login and then ended the session (an SFTP server whose chroot cannot
// be entered), a working connection that broke, or no answer at all (refused, silent).
ConnectionFailure ConnectionFailureOf(const CurlOutcome& outcome);

// The server says it has no room for what was sent: FTP replies 452 and 552, an SFTP no-space or quota
// status, or a reply whose text says the disk is full.
bool IsDiskFull(const CurlOutcome& outcome);

// A step of the remote name is longer than the servers' file systems take.
bool HasOverlongName(std::string_view remotePath);

// Why a request about the remote name failed, in one line: the server's or libcurl's reason, preceded by
// what it means when the reply says the disk is full, or when the server refused a name too long for it.
std::string RefusalReason(const CurlOutcome& outcome, std::string_view remotePath);
// The same for the error list: "Error <code>: " and the reason.
std::string RefusalText(const CurlOutcome& outcome, std::string_view remotePath);

// libcurl's text for the failure, or words of ours where libcurl's say nothing of what happened: a connection
// that ended before the FTP server's answer ("response reading failed (errno: 115)"), an SFTP session that
// ended or a write the SFTP server refused (both "Error in the SSH layer"), and an SFTP command whose
// session ended, which libcurl words with the status of an earlier command.
std::string FailureInWords(const CurlOutcome& outcome, std::string_view libcurlText);

// How an upload failed.
enum class UploadFailure {
    Connection, // the server cannot be reached: nothing can be sent now
    Storage,    // the server answers but would not store the file (its disk is full): no fault of the file
    Request,    // the server refused this upload, or the local file could not be read
};

struct UploadFailureReport {
    UploadFailure kind = UploadFailure::Request;
    std::string text;                                       // for the error list
    ConnectionFailure connection = ConnectionFailure::None; // how, for a failure of the connection
};

// How many bytes of an upload the remote file holds, asked of the server after the upload failed (0 when
// that cannot be told).
using StoredBytesProbe = std::function<std::int64_t()>;

// The probe of the session's server about the upload to `target` from the byte offset on.
StoredBytesProbe ProbeAfterUpload(CurlSession& session, const RemotePath& target, std::int64_t offset);

// Tells the kinds apart. Only a server that refused a write or a close with an error reply or status over
// a connection it kept open has a lack of room as its likely reason (FTP's 451 after data, an SFTP write or
// close refused); a connection that broke without such a refusal (reset, closed, silent) is a failure of
// the connection, whatever was sent. `connectionOpen`: the session still has its connection (libcurl
// closes it after an SFTP write that the server refused, and keeps it after a refused open). The text says
// whether the server holds part of the file.
UploadFailureReport ExplainUploadFailure(const CurlOutcome& outcome, std::string_view remotePath,
                                         bool connectionOpen, const StoredBytesProbe& bytesStored);

} // namespace App
