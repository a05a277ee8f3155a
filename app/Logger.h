#pragma once

#include "app/LogStream.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The application log: formats each message once per sink and hands every line to every sink it owns.
// Lines are "yyyy-mm-dd hh:nn:ss" + " " + tag + ": " + indent + text; Info and Debug have an empty tag, Warn
// "WARN". A line feed in a text starts a new line; other control characters are shown escaped ("\r",
// "\x01"). The program logs on the GUI thread; a sink that hands its lines over (the log view) may also be
// written from a worker, and the debug switch may change while a worker logs. Sinks are added before any
// line is logged.
class Logger {
public:
    explicit Logger(bool timestamps);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Takes ownership in every case; a sink that is not ok is dropped and -1 returned, else its index.
    int AddStream(std::unique_ptr<LogStream> stream);
    // A file that cannot be opened (a link at its name among others) is refused and the reason logged as a
    // warning to the other sinks.
    int AddFileStream(const std::string& path, bool keepOpen);

    void Info(const std::string& text, int indent = 0);
    void Debug(const std::string& text, int indent = 0);
    void Warn(const std::string& text, int indent = 0);
    void SetDebugEnabled(bool enabled) { debugEnabled.store(enabled); }
    bool IsDebugEnabled() const { return debugEnabled.load(); }

private:
    void Log(const std::string& tag, const std::string& text, int indent);
    std::string FormatLine(const std::string& tag, const std::string& line, int indent) const;

    std::vector<std::unique_ptr<LogStream>> sinks;
    const bool timestamps;
    std::atomic<bool> debugEnabled{false};
};
