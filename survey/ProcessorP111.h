#pragma once

#include "survey/P1DecimatorProcessor.h"

#include <memory>
#include <string>
#include <string_view>

// The decimator pair for IOGP P1/11 receiver records. Each record is handled by itself: the receivers'
// eastings and northings (fields 29 and 30, then every tenth pair) become differences from the receiver
// before them in the same record, the first from the record's reference position (fields 13 and 14). Every
// other field, and every receiver field that holds no plain decimal number (a number with an exponent
// included), keeps its exact bytes, so undecimating a decimated line gives back every receiver's values
// exactly. A line with fewer than 29 fields comes through unchanged.
// A record holds any number of receivers, and the undecimator cannot tell a copied line from a decimated one,
// so every R line is rewritten whatever its length: it is taken in pieces, field by field, and only a field
// that may still be a number is held, and no more of it than a number's worth, so a huge line of garbage or
// digits takes no more memory than a short one. A receiver's value, or a reference position that one is taken
// relative to, with more digits than any coordinate has (thousands) is refused, naming the line and field.
// The reference easting's decimals are those of its value: "4.0189231E5" has two.
// Nothing tells a decimated file from one that was never decimated but the values: a file that reads as never
// decimated by its records' receivers (P111FileReading) is not undecimated, and the decimator refuses a file
// whose decimated form would read so. Beyond that, nothing is kept from one line to the next; each processor
// is used by one thread.
namespace Domain {

class P111ReceiverFields;

class ProcessorP111 : public P1DecimatorProcessor {
public:
    ~ProcessorP111() override;

    // Writes exactly one line for `line`, or none when it refuses it; previousLineWasR does not matter to
    // P1/11.
    void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) final;
    bool RewritesLongLines() const final { return true; }
    // Whether a receiver was rewritten and the file does not read as never decimated: undecimating a file
    // never decimated would change what needs no change.
    bool FoundLinesToRewrite() const final;
    void ProcessRPiece(std::string_view piece, bool lineEnds, App::StreamWriter& output) final;
    void InputEnded() final;

protected:
    explicit ProcessorP111(bool decimating);

private:
    const bool decimate;
    std::unique_ptr<P111ReceiverFields> fields;
};

class ProcessorP111Decimate final : public ProcessorP111 {
public:
    ProcessorP111Decimate() : ProcessorP111(true) {}
};

// The restored coordinates are right-aligned in at least nine characters.
class ProcessorP111UnDecimate final : public ProcessorP111 {
public:
    ProcessorP111UnDecimate() : ProcessorP111(false) {}
};

} // namespace Domain
