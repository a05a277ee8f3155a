/*
 * Formats and fans out log messages. Info, Debug and Warn go through Log, which splits the text at
 * line feeds, escapes any other control characters and writes each line, prefixed by FormatLine,
 * to every sink in the order the sinks were added. A logger without sinks drops every message.
 */
#include "app/Logger.h"

#include "app/FileLogStream.h"
#include "utils/ControlChars.h"
#include "utils/StringUtils.h"
#include "utils/TDateTime.h"

Logger::Logger(bool withTimestamps) : timestamps(withTimestamps) {}

Logger::~Logger() = default;

// The returned index is the sink's place in the list; sinks are only ever appended, so the index
// stays valid.
int Logger::AddStream(std::unique_ptr<LogStream> stream) {
    if (!stream || !stream->IsOk())
        return -1;
    sinks.push_back(std::move(stream));
    return static_cast<int>(sinks.size()) - 1;
}

int Logger::AddFileStream(const std::string& path, bool keepOpen) {
    auto stream = std::make_unique<FileLogStream>(path, keepOpen);
    // The error text is read before the stream is moved into AddStream, which destroys a refused
    // stream. The warning then reaches only the sinks already added, and nothing when there are
    // none.
    const std::string error = stream->ErrorText();
    const int index = AddStream(std::move(stream));
    if (index < 0)
        Warn(error);
    return index;
}

void Logger::Info(const std::string& text, int indent) {
    Log("", text, indent);
}

void Logger::Debug(const std::string& text, int indent) {
    if (debugEnabled)
        Log("", text, indent);
}

void Logger::Warn(const std::string& text, int indent) {
    Log("WARN", text, indent);
}

void Logger::Log(const std::string& tag, const std::string& text, int indent) {
    if (sinks.empty())
        return;
    // A line feed starts a new line; every other control character, and one in a name that reached the text,
    // is shown escaped so that it cannot forge or hide a line.
    std::vector<std::string> lines = Utils::SplitString(text, '\n', false);
    for (std::string& line : lines) {
        if (Utils::HasControlChars(line))
            line = Utils::EscapeControlChars(line);
    }
    for (const auto& sink : sinks) {
        for (const auto& line : lines)
            sink->Write(FormatLine(tag, line, indent));
    }
}

std::string Logger::FormatLine(const std::string& tag, const std::string& line, int indent) const {
    std::string out;
    if (timestamps)
        out = TDateTime::Now().Format("yyyy-mm-dd hh:nn:ss") + " " + tag + ": ";
    if (indent > 0)
        out.append(static_cast<size_t>(indent), ' ');
    out += line;
    return out;
}
