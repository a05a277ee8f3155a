#pragma once

#include "app/StreamWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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
    // The whole input has been handed over (and Flush called). A processor that can tell only from all of it
    // that its output would not come back as it was read refuses here.
    virtual void InputEnded() {}
    // False when the processor can tell that the input held none of the lines it rewrites (a file that was
    // never decimated, given to an undecimating processor).
    virtual bool FoundLinesToRewrite() const { return true; }
    // Whether R lines of any length are rewritten: the process then hands every R line over in pieces of
    // bounded size through ProcessRPiece, instead of ProcessR. Otherwise an R line longer than the process
    // reads in one piece (far beyond any record this processor rewrites) is copied unchanged by the process.
    virtual bool RewritesLongLines() const { return false; }
    // The next piece of the current R line, `lineEnds` with its last one (which may be empty).
    virtual void ProcessRPiece(std::string_view piece, bool lineEnds, App::StreamWriter& output) {
        (void)piece, (void)lineEnds, (void)output;
    }
    // Why the processor cannot go on with this input; empty while it can. Once set, the run must fail:
    // what was written would not come back as it was read.
    const std::string& Refusal() const { return refusal; }
    // The number of the line handed over next, counted from 1, for a refusal to name.
    void AtLine(int64_t number) { lineNumber = number; }

protected:
    void Refuse(std::string reason) { refusal = std::move(reason); }
    int64_t LineNumber() const { return lineNumber; }
    // A line as a refusal names it: as far as a record reaches (it may be of any length), with its control
    // characters written out.
    static std::string ShownLine(std::string_view line);

private:
    std::string refusal;
    int64_t lineNumber = 0;
};

} // namespace Domain
