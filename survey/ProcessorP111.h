#pragma once

#include "survey/P1DecimatorProcessor.h"

#include <string>

// The decimator pair for IOGP P1/11 receiver records. Each record is handled by itself: the receivers'
// eastings and northings (fields 29 and 30, then every tenth pair) become differences from the receiver
// before them in the same record, the first from the record's reference position (fields 13 and 14). Every
// other field, and every field that holds no number, keeps its exact bytes, so undecimating a decimated line
// gives back every receiver's values exactly. A line with fewer than 26 fields is copied unchanged.
// The processors keep no state between lines; each is used by one thread.
namespace Domain {

class ProcessorP111Decimate final : public P1DecimatorProcessor {
public:
    // Writes exactly one line for `line`; previousLineWasR does not matter to P1/11.
    void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) override;
    // A record holds any number of receivers, and the undecimator cannot tell a copied line from a
    // decimated one: every R line is rewritten.
    bool RewritesLongLines() const override { return true; }
};

class ProcessorP111UnDecimate final : public P1DecimatorProcessor {
public:
    // Writes exactly one line for `line`, the restored coordinates right-aligned in at least nine characters.
    void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) override;
    bool RewritesLongLines() const override { return true; }
};

} // namespace Domain
