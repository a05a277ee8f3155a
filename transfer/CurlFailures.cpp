/*
 * Sorts libcurl's outcomes of FTP and SFTP requests by what failed: the connection, the server's
 * storage, or the request itself. ExplainUploadFailure tries disk full first, then a refused
 * write, then a refusal of the request, and takes what remains as a connection failure, which
 * ConnectionFailureOf describes. RefusalText and RefusalReason put a meaning found by IsDiskFull
 * or HasOverlongName before the server's reason. FailureInWords replaces libcurl texts that tell
 * nothing.
 */
#include "transfer/CurlFailures.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace App {

namespace {

constexpr long LoginIncorrect = 530;
constexpr long InsufficientStorage = 452;
constexpr long StorageAllocationExceeded = 552;

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// A phrase counts anywhere in the text and in any case, so "Disk Full" matches.
bool SaysDiskFull(std::string_view text) {
    static constexpr std::array<std::string_view, 4> phrases = {"no space left", "disk full",
                                                                "quota exceeded", "out of disk space"};
    const std::string lower = Lower(text);
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](std::string_view phrase) { return lower.find(phrase) != std::string::npos; });
}

std::string ErrorText(const CurlOutcome& outcome, const std::string& reason) {
    return "Error " + std::to_string(outcome.code) + ": " + reason;
}

constexpr long WriteFailed = 451;

// The server, which still answers, did not store what was sent.
UploadFailureReport NotStored(const CurlOutcome& outcome, const StoredBytesProbe& bytesStored) {
    // The server's own count comes first; without a probe, libcurl's count of bytes sent is used.
    // Any stored bytes choose the "broke off" wording.
    const std::int64_t stored = bytesStored ? bytesStored() : outcome.sent;
    const std::string what = stored > 0 ? "the server broke off the upload, its disk may be full: "
                                        : "the server could not write the file, its disk may be full: ";
    return {UploadFailure::Storage, ErrorText(outcome, what + outcome.Reason())};
}

// An SFTP status over a connection the server did not close: libcurl's code for it is also that of a
// broken SSH session.
bool SftpRefusal(const CurlOutcome& outcome) {
    return outcome.code == CURLE_SSH && !outcome.peerClosed;
}

// The server refused to write or to close the file, over a connection it kept open: an FTP server's 451
// (vsftpd: "Failure writing to local file."), an SFTP write refused (libcurl then closes the connection,
// or the upload had sent bytes) or a close refused.
bool RefusedWrite(const CurlOutcome& outcome, bool connectionOpen) {
    // An abort or a time-out ended the request from this side or through silence, not through a
    // refusal.
    if (outcome.Aborted() || outcome.code == CURLE_OPERATION_TIMEDOUT)
        return false;
    return outcome.closeRefused || outcome.writeRefused || outcome.replyCode == WriteFailed ||
           (SftpRefusal(outcome) && (outcome.sent > 0 || !connectionOpen));
}

constexpr char ConnectionEndedText[] = "The connection to the server ended";

} // namespace

std::string FailureInWords(const CurlOutcome& outcome, std::string_view libcurlText) {
    // Whether the error buffer held no more than libcurl's standard text for the code, the only
    // case where our wording replaces it.
    const bool generic = libcurlText == curl_easy_strerror(outcome.code);
    if (outcome.code == CURLE_RECV_ERROR && libcurlText.starts_with("response reading failed"))
        return std::string(ConnectionEndedText) + " before the server answered";
    if (outcome.code == CURLE_SSH && generic && outcome.writeRefused)
        return "The server refused to write the file";
    // A quote command that failed without an error reply of its own, over a connection the server
    // closed, failed because the session ended.
    if ((outcome.code == CURLE_SSH && generic && outcome.peerClosed) ||
        (outcome.code == CURLE_QUOTE_ERROR && outcome.peerClosed && outcome.replyCode < 400))
        return ConnectionEndedText;
    return std::string(libcurlText);
}

bool IsConnectionFailure(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_INTERFACE_FAILED:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_LOGIN_DENIED:
    case CURLE_NO_CONNECTION_AVAILABLE:
        return true;
    default:
        return false;
    }
}

bool SessionNeverReady(const CurlOutcome& outcome) {
    return !outcome.Ok() && outcome.loginTaken && !outcome.connected;
}

ConnectionFailure ConnectionFailureOf(const CurlOutcome& outcome) {
    // A reply code of 0 also counts here: no FTP reply came at all.
    if (outcome.code == CURLE_LOGIN_DENIED && (outcome.replyCode == 0 || outcome.replyCode == LoginIncorrect))
        return ConnectionFailure::LoginRefused;
    // A time-out's reply code is passed over here. After that, an open session that broke is
    // Broken, a login taken without a ready session is ServerFailed, and nothing at all is
    // NoAnswer.
    if (outcome.code != CURLE_OPERATION_TIMEDOUT && outcome.replyCode >= 400)
        return ConnectionFailure::ServerFailed;
    if (outcome.connected)
        return ConnectionFailure::Broken;
    if (outcome.loginTaken)
        return ConnectionFailure::ServerFailed;
    return ConnectionFailure::NoAnswer;
}

bool IsDiskFull(const CurlOutcome& outcome) {
    if (outcome.Ok())
        return false;
    // 452 and 552 count by code alone. A reply's text counts only in an error reply, and libcurl's
    // message counts always.
    return outcome.code == CURLE_REMOTE_DISK_FULL || outcome.replyCode == InsufficientStorage ||
           outcome.replyCode == StorageAllocationExceeded ||
           (outcome.replyCode >= 400 && SaysDiskFull(outcome.reply)) || SaysDiskFull(outcome.message);
}

bool HasOverlongName(std::string_view remotePath) {
    std::size_t start = 0;
    // Steps are split at each '/': "a//b" gives "a", "" and "b". The loop also runs when start
    // equals the size, so a trailing step is checked. It ends once start passes the size after the
    // last step.
    while (start <= remotePath.size()) {
        const std::size_t end = std::min(remotePath.find('/', start), remotePath.size());
        if (end - start > MaxNameBytes)
            return true;
        start = end + 1;
    }
    return false;
}

std::string RefusalReason(const CurlOutcome& outcome, std::string_view remotePath) {
    if (IsDiskFull(outcome))
        return "the server's disk is full: " + outcome.Reason();
    if (HasOverlongName(remotePath))
        return "the name is too long for the server: " + outcome.Reason();
    return outcome.Reason();
}

std::string RefusalText(const CurlOutcome& outcome, std::string_view remotePath) {
    return ErrorText(outcome, RefusalReason(outcome, remotePath));
}

StoredBytesProbe ProbeAfterUpload(CurlSession& session, const RemotePath& target, std::int64_t offset) {
    // The session is held by reference, so the probe must not outlive it. A failed size query
    // gives 0. The size is counted from the offset and never drops below 0: 900 bytes found after
    // resuming at 1000 give 0.
    return [&session, target, offset] {
        std::int64_t size = 0;
        return session.RemoteSize(target, size).Ok() ? std::max<std::int64_t>(size - offset, 0) : 0;
    };
}

UploadFailureReport ExplainUploadFailure(const CurlOutcome& outcome, std::string_view remotePath,
                                         bool connectionOpen, const StoredBytesProbe& bytesStored) {
    // Disk full is tried first, so a 452 counts as Storage even when the connection broke with it.
    if (IsDiskFull(outcome))
        return {UploadFailure::Storage, RefusalText(outcome, remotePath)};
    if (RefusedWrite(outcome, connectionOpen))
        return NotStored(outcome, bytesStored);
    // What is left of an SFTP refusal is one to open the file: the request itself.
    if (!outcome.peerClosed && !IsConnectionFailure(outcome.code) && !SessionNeverReady(outcome))
        return {UploadFailure::Request, RefusalText(outcome, remotePath)};
    // A closed peer, a connection failure or a session that was never ready ends up here, with how
    // the connection failed.
    return {UploadFailure::Connection, ErrorText(outcome, outcome.Reason()), ConnectionFailureOf(outcome)};
}

} // namespace App
