#pragma once

#include <cstdint>
#include <string>

namespace App {
class IStreamSource;
}

namespace Domain {

// The lines of a survey file as the readers take them, at a bounded cost whatever the file holds: each line
// is cut to its first MaxLineLength bytes, the lead (what is read from the start before the reader has the
// records it wants there) ends after LeadLimit bytes, and the tail is the last TailBytes of the file, from
// the start of the line that holds its first byte. Survey files hold their headers and first records in a few
// kilobytes, so a lead that runs out means the file does not hold what its type promises.
class P1ScanLines {
public:
    static constexpr size_t MaxLineLength = 64 * 1024;
    static constexpr int64_t LeadLimit = 10'000'000;
    static constexpr int64_t TailBytes = 10'000'000;

    explicit P1ScanLines(App::IStreamSource& source);

    // The next line without its line end (or the next 80-byte record of a file without line feeds), the
    // first without a UTF-8 byte-order mark before it; false at the end of the data, after a read error and
    // when the lead has run out.
    bool Next(std::string& line);
    // Ends the lead. When more than TailBytes lie ahead, reading goes on from the line that holds the first
    // byte of the last TailBytes; otherwise it simply goes on. Inside a zip entry this inflates up to there
    // once, through the source's window, in bounded memory.
    void EnterTail();
    // The source was read without error as far as the lines went.
    bool Succeeded() const;

private:
    App::IStreamSource& source;
    bool inLead = true;
};

} // namespace Domain
