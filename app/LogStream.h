#pragma once

#include <string>

// A log sink. Each Write receives one finished line without its line end.
class LogStream {
public:
    virtual ~LogStream() = default;
    virtual void Write(const std::string& text) = 0;
    virtual void Clear() = 0;
    // A progress line; length and start are used only by the log view. Non-final lines are interim.
    virtual void WriteProgress(const std::string& text, int length, int start, bool final) = 0;

    void SetNotOk() { ok = false; }
    bool IsOk() const { return ok; }

private:
    bool ok = true;
};
