#pragma once

namespace App {

// How the SFTP server answered the closes of files that libssh2 made on this thread while the witness lived,
// and how the writes before them failed. libcurl takes no notice of the answer to a close: an upload whose
// close the server refused, which may mean that the last bytes never reached its disk, ends as a success, and
// only libcurl's verbose text mentions it, in words that change from version to version. Nor does libcurl
// tell a write the server refused (a status such as "Failure") from a write that found the session ended (the
// end of the stream, a socket error): both become its one "Error in the SSH layer". So the program defines
// libssh2's close and write itself: the dynamic linker finds the program's definitions before libssh2's,
// libcurl calls them, and they hand the call on to libssh2 and tell the witness the result. Where that cannot
// work (a libcurl built on another SSH library) no close is seen, and the caller must take the upload for
// failed.
//
// It sees only the calls made on the thread that created it; witnesses on one thread nest, the newest one
// seeing the calls.
class SftpCloseWitness {
public:
    SftpCloseWitness();
    ~SftpCloseWitness();
    SftpCloseWitness(const SftpCloseWitness&) = delete;
    SftpCloseWitness& operator=(const SftpCloseWitness&) = delete;

    // Whether a close ended while the witness lived; without one nothing can be told about the file.
    bool SawClose() const { return closes > 0; }
    // libssh2's code of the first close that failed; 0 when every one succeeded.
    int Failure() const { return failure; }
    // A write failed for the session rather than by the server's answer: the session had ended.
    bool WriteFoundSessionEnded() const { return writeFailure != 0 && writeFailure != ServerRefused; }
    // The server answered a write with a failure status.
    bool WriteRefused() const { return writeFailure == ServerRefused; }
    // The code libssh2 gives a close or a write that the server answered with a failure status.
    static constexpr int ServerRefused = -31; // LIBSSH2_ERROR_SFTP_PROTOCOL

    // The result of a close that has ended (not one that is still waiting for the server).
    static void Note(int result);
    // The result of a write that has ended.
    static void NoteWrite(long result);

private:
    SftpCloseWitness* const outer;
    int closes = 0;
    int failure = 0;
    int writeFailure = 0;
};

} // namespace App
