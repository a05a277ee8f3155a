/*
 * Builds a logger with its first sink. A sink that AddStream or AddFileStream refuses leaves the
 * logger without any, and the logger is returned all the same.
 */
#include "app/LoggerFactory.h"

namespace LoggerFactory {

std::unique_ptr<Logger> CreateFileLogger(const std::string& path, bool timestamps, bool keepOpen) {
    auto logger = std::make_unique<Logger>(timestamps);
    logger->AddFileStream(path, keepOpen);
    return logger;
}

std::unique_ptr<Logger> CreateLogger(std::unique_ptr<LogStream> sink, bool timestamps) {
    auto logger = std::make_unique<Logger>(timestamps);
    logger->AddStream(std::move(sink));
    return logger;
}

} // namespace LoggerFactory
