#include "tests/support/DiskLimits.h"

#include <csignal>

namespace TestSupport {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous);
    // Without this the first write past the limit would kill the process instead of failing.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, previous.rlim_max};
    active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
}

} // namespace TestSupport
