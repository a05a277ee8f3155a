#pragma once

#include "app/LogStream.h"
#include "app/Logger.h"
#include "app/LoggerFactory.h"

#include <QPointer>

#include <memory>
#include <string>

namespace Gui {

class TLogViewFrame;

// The log sink that shows lines in a log view frame. Each call hands its line to the GUI thread
// (App::Synchronize) and returns when the frame has it, so lines keep the order in which each thread wrote
// them, and any thread may write. A sink made without a frame, or whose frame has gone, drops every call.
// The logger owns the sink; the frame belongs to its window.
class LogViewFrameLogStream : public LogStream {
public:
    explicit LogViewFrameLogStream(TLogViewFrame* frame);

    void Write(const std::string& text) override;
    void Clear() override;
    // `final` is not used: the view keeps the line in place whatever it is.
    void WriteProgress(const std::string& text, int length, int start, bool final) override;

private:
    template <typename Fn> void OnGuiThread(const Fn& fn);

    const bool bound;
    // Read on the GUI thread only.
    QPointer<TLogViewFrame> frame;
};

} // namespace Gui

namespace LoggerFactory {

// A new logger with that timestamps flag and one sink showing its lines in the frame.
std::unique_ptr<Logger> CreateLogViewLogger(Gui::TLogViewFrame* frame, bool timestamps);

} // namespace LoggerFactory
