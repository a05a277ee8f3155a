#pragma once

#include "app/LogStream.h"

#include <string>
#include <vector>

namespace TestSupport {

// Log lines without their time stamps: "WARN: text" for a warning, the text with its indent otherwise.
class LogRecorder final : public LogStream {
public:
    explicit LogRecorder(std::vector<std::string>& lines) : lines(lines) {}
    void Write(const std::string& text) override;
    void Clear() override { lines.clear(); }
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    std::vector<std::string>& lines;
};

} // namespace TestSupport
