#include "transfer/SftpCloseWitness.h"

#include <dlfcn.h>

namespace App {

namespace {

thread_local SftpCloseWitness* current = nullptr;

constexpr int WouldBlock = -37; // LIBSSH2_ERROR_EAGAIN: the close waits for the server's answer
constexpr int BadUse = -39;     // LIBSSH2_ERROR_BAD_USE

using CloseFunction = int (*)(void*);

CloseFunction LibraryClose() {
    static const auto close = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "libssh2_sftp_close_handle"));
    return close;
}

} // namespace

SftpCloseWitness::SftpCloseWitness() : outer(current) {
    current = this;
}

SftpCloseWitness::~SftpCloseWitness() {
    current = outer;
}

void SftpCloseWitness::Note(int result) {
    if (!current)
        return;
    ++current->closes;
    if (result < 0 && current->failure == 0)
        current->failure = result;
}

} // namespace App

// libssh2's close of an SFTP file or folder handle (libssh2_sftp_close is a macro for it), passed on to
// libssh2. Without libssh2's own the handle cannot be closed, and the close fails.
extern "C" __attribute__((visibility("default"))) int libssh2_sftp_close_handle(void* handle) {
    const App::CloseFunction close = App::LibraryClose();
    const int result = close ? close(handle) : App::BadUse;
    if (result != App::WouldBlock)
        App::SftpCloseWitness::Note(result);
    return result;
}
