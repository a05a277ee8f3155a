#include "transfer/SftpCloseWitness.h"

#include <dlfcn.h>
#include <sys/types.h>

#include <cstddef>

namespace App {

namespace {

thread_local SftpCloseWitness* current = nullptr;

constexpr int WouldBlock = -37; // LIBSSH2_ERROR_EAGAIN: the call waits for the server's answer
constexpr int BadUse = -39;     // LIBSSH2_ERROR_BAD_USE

using CloseFunction = int (*)(void*);
using WriteFunction = ssize_t (*)(void*, const char*, std::size_t);

template <typename Function> Function LibraryFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

CloseFunction LibraryClose() {
    static const auto close = LibraryFunction<CloseFunction>("libssh2_sftp_close_handle");
    return close;
}

WriteFunction LibraryWrite() {
    static const auto write = LibraryFunction<WriteFunction>("libssh2_sftp_write");
    return write;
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

void SftpCloseWitness::NoteWrite(long result) {
    if (current && result < 0 && result != WouldBlock && current->writeFailure == 0)
        current->writeFailure = static_cast<int>(result);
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

// libssh2's write to an SFTP file handle, passed on to libssh2 likewise.
extern "C" __attribute__((visibility("default"))) ssize_t libssh2_sftp_write(void* handle, const char* buffer,
                                                                             std::size_t count) {
    const App::WriteFunction write = App::LibraryWrite();
    const ssize_t result = write ? write(handle, buffer, count) : App::BadUse;
    App::SftpCloseWitness::NoteWrite(result);
    return result;
}
