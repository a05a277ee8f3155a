#pragma once

#include "app/StreamWriter.h"
#include "survey/P1DecimatorProcessor.h"

#include <string>
#include <string_view>
#include <vector>

namespace SurveyTest {

// Keeps the lines written, in memory.
class RecordingWriter final : public App::StreamWriter {
public:
    RecordingWriter() : StreamWriter("recorded") {}
    void WriteLine(std::string_view text) override {
        lines.push_back(part + std::string(text));
        part.clear();
    }
    void WritePart(std::string_view text) override { part += text; }
    bool Close() override { return true; }

    std::vector<std::string> lines;
    std::string part;
};

// Feeds the lines to the processor as the decimator process does, numbering them from 1: R lines to
// ProcessR, any other line after a Flush; a final Flush at the end.
inline std::vector<std::string> RunLines(Domain::P1DecimatorProcessor& processor,
                                         const std::vector<std::string>& lines) {
    RecordingWriter writer;
    bool previousLineWasR = false;
    int64_t number = 0;
    for (const std::string& line : lines) {
        processor.AtLine(++number);
        if (!line.empty() && line.front() == 'R') {
            processor.ProcessR(line, previousLineWasR, writer);
            previousLineWasR = true;
            continue;
        }
        previousLineWasR = false;
        processor.Flush(writer);
        writer.WriteLine(line);
    }
    processor.Flush(writer);
    return writer.lines;
}

} // namespace SurveyTest
