#pragma once

namespace App {

// How the SFTP server answered the closes of files that libssh2 made on this thread while the witness lived.
// libcurl takes no notice of that answer: an upload whose close the server refused, which may mean that the
// last bytes never reached its disk, ends as a success, and only libcurl's verbose text mentions it, in words
// that change from version to version. So the program defines libssh2's close itself: the dynamic linker
// finds the program's definition before libssh2's, libcurl calls it, and it hands the call on to libssh2 and
// tells the witness the result. Where that cannot work (a libcurl built on another SSH library) no close is
// seen, and the caller must take the upload for failed.
//
// It sees only the closes made on the thread that created it; witnesses on one thread nest, the newest one
// seeing the closes.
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
    // The code libssh2 gives a close that the server answered with a failure status.
    static constexpr int ServerRefused = -31; // LIBSSH2_ERROR_SFTP_PROTOCOL

    // The result of a close that has ended (not one that is still waiting for the server).
    static void Note(int result);

private:
    SftpCloseWitness* const outer;
    int closes = 0;
    int failure = 0;
};

} // namespace App
