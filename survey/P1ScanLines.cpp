#include "survey/P1ScanLines.h"

#include "app/StreamSource.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace Domain {

namespace {

constexpr int64_t RecordLength = 80;
// Put before the first line by editors that save a file as UTF-8.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

} // namespace

P1ScanLines::P1ScanLines(App::IStreamSource& streamSource) : source(streamSource) {}

bool P1ScanLines::Next(std::string& line) {
    if (!source.IsOpen() || source.Eof())
        return false;
    int64_t limit = std::numeric_limits<int64_t>::max();
    if (inLead) {
        limit = LeadLimit - source.Position();
        if (limit <= 0)
            return false;
    }
    const bool first = source.Position() == 0;
    line = source.ReadLinePrefix(MaxLineLength, limit);
    if (first && line.starts_with(Utf8ByteOrderMark))
        line.erase(0, Utf8ByteOrderMark.size());
    return !source.HasErrors();
}

void P1ScanLines::EnterTail() {
    inLead = false;
    const int64_t tail = source.Size() - TailBytes;
    if (source.Position() >= tail)
        return;
    if (!source.IsLineStructured()) {
        // Records of 80 bytes from the start of the file, or from after its byte-order mark: keep to their
        // boundaries.
        const int64_t origin = source.Size() % RecordLength;
        source.Seek(std::max(source.Position(), origin + (tail - origin) / RecordLength * RecordLength));
        return;
    }
    // The tail begins with the first line that starts less than MaxLineLength bytes before it, so that a
    // record that straddles its start is read whole rather than from its middle.
    const int64_t from = tail - static_cast<int64_t>(MaxLineLength);
    if (from <= source.Position())
        return;
    source.Seek(from - 1);
    source.ReadLinePrefix(0, static_cast<int64_t>(MaxLineLength) + 1);
}

bool P1ScanLines::Succeeded() const {
    return !source.HasErrors();
}

} // namespace Domain
