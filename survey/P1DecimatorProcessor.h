#pragma once

#include "app/StreamWriter.h"

#include <string>

namespace Domain {

// Rewrites the receiver ("R") lines of one P1 format; every other line passes the decimator process
// unchanged.
class P1DecimatorProcessor {
public:
    virtual ~P1DecimatorProcessor() = default;
    // One line that begins with "R"; the processor decides what, if anything, is written for it.
    virtual void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) = 0;
    // Writes out anything held back; called before every non-R line, before an R line that the process
    // copies unchanged, and at the end of the input.
    virtual void Flush(App::StreamWriter& output) { (void)output; }
    // Whether R lines of any length go to ProcessR whole. Otherwise an R line longer than the process reads
    // in one piece (far beyond any record this processor rewrites) is copied unchanged by the process.
    virtual bool RewritesLongLines() const { return false; }
};

} // namespace Domain
