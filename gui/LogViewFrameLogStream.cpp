#include "gui/LogViewFrameLogStream.h"

#include "app/Dispatcher.h"
#include "gui/LogViewFrame.h"

namespace Gui {

LogViewFrameLogStream::LogViewFrameLogStream(TLogViewFrame* logFrame)
    : bound(logFrame != nullptr), frame(logFrame) {}

template <typename Fn> void LogViewFrameLogStream::OnGuiThread(const Fn& fn) {
    if (!bound)
        return;
    App::Synchronize([&] {
        if (!frame)
            return;
        // A line the view cannot take is lost; the writer, often the engine, never hears of it.
        try {
            fn(*frame);
        } catch (...) {
        }
    });
}

void LogViewFrameLogStream::Write(const std::string& text) {
    OnGuiThread([&](TLogViewFrame& view) { view.AppendLine(text); });
}

void LogViewFrameLogStream::Clear() {
    OnGuiThread([](TLogViewFrame& view) { view.Clear(); });
}

void LogViewFrameLogStream::WriteProgress(const std::string& text, int length, int start, bool) {
    OnGuiThread([&](TLogViewFrame& view) { view.UpdateLastLine(text, length, start); });
}

} // namespace Gui

namespace LoggerFactory {

std::unique_ptr<Logger> CreateLogViewLogger(Gui::TLogViewFrame* frame, bool timestamps) {
    return CreateLogger(std::make_unique<Gui::LogViewFrameLogStream>(frame), timestamps);
}

} // namespace LoggerFactory
