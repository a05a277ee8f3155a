#pragma once

#include "app/StreamWriter.h"

#include <string>

namespace Domain {

// Rewrites the receiver ("R") lines of one P1 format; every other line passes the decimator process unchanged.
class P1DecimatorProcessor {
public:
    virtual ~P1DecimatorProcessor() = default;
    // One line that begins with "R"; the processor decides what, if anything, is written for it.
    virtual void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) = 0;
    // Writes out anything held back; called before every non-R line and at the end of the input.
    virtual void Flush(App::StreamWriter& output) { (void)output; }
};

} // namespace Domain
