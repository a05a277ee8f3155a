#include "tests/support/LivePendingFile.h"

#include "utils/PendingFile.h"

#include <unistd.h>

#include <chrono>
#include <functional>

namespace TestSupport {

LivePendingFile::LivePendingFile(const std::string& path, const std::string& text)
    : child([path, text](const std::function<void()>& signal) {
          Utils::PendingFile file(path);
          if (!file.Write(text))
              return 1;
          signal();
          for (;;)
              pause();
      }) {
    // A bound only for a child that never gets there; a live one signals at once.
    writing = child.WaitForSignal(std::chrono::minutes(1));
}

} // namespace TestSupport
