#include "transfer/AbortSignal.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace App {

AbortSignal::AbortSignal() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSignal::~AbortSignal() {
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void AbortSignal::Raise() {
    raised = true;
    if (wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    // A counter that is full already wakes every waiter: nothing is lost when the write fails.
    (void)!::write(wakeFd, &one, sizeof one);
}

void AbortSignal::Reset() {
    raised = false;
    if (wakeFd < 0)
        return;
    std::uint64_t count = 0;
    (void)!::read(wakeFd, &count, sizeof count);
}

} // namespace App
