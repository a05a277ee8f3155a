#pragma once

#include "tests/support/ChildProcess.h"

#include <string>

namespace TestSupport {

// A temporary file that another program is writing now: a child process holds a PendingFile for `path`
// with `text` written and not committed, until Kill or the end of the object (a kill, as a crash ends it).
// Fork only from a test that has started no threads.
class LivePendingFile {
public:
    LivePendingFile(const std::string& path, const std::string& text);

    // The child has written the text and holds the file.
    bool Writing() const { return writing; }
    void Kill() { child.Kill(); }

private:
    ChildProcess child;
    bool writing = false;
};

} // namespace TestSupport
