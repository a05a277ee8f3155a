#pragma once

#include <sys/resource.h>

#include <csignal>

namespace TestSupport {

// Makes every write beyond `bytes` fail with EFBIG, as a full disk would, for the lifetime of the object.
// The limit holds for the whole process, other threads' writes included.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return active; }

private:
    rlimit previous{};
    void (*previousHandler)(int) = SIG_DFL;
    bool active = false;
};

} // namespace TestSupport
