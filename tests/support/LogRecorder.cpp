#include "tests/support/LogRecorder.h"

namespace TestSupport {

void LogRecorder::Write(const std::string& text) {
    const std::string tagged = text.substr(std::string("yyyy-mm-dd hh:nn:ss ").size());
    lines.push_back(tagged.starts_with(": ") ? tagged.substr(2) : tagged);
}

} // namespace TestSupport
