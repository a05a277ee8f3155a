#pragma once

#include "app/Logger.h"

#include <memory>
#include <string>

namespace LoggerFactory {

// A logger with one file sink; returned without a sink when the file cannot be opened.
std::unique_ptr<Logger> CreateFileLogger(const std::string& path, bool timestamps, bool keepOpen);

// A logger with the given sink (the GUI passes its log-view sink here).
std::unique_ptr<Logger> CreateLogger(std::unique_ptr<LogStream> sink, bool timestamps);

} // namespace LoggerFactory
