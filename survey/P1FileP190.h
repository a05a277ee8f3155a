#pragma once

#include "survey/P1File.h"

namespace Domain {

// The reader of UKOOA P1/90 files: data records are every record but the H headers and the R receiver
// records; the survey year comes from the "H0200" header.
class P1FileP190 final : public P1File {
public:
    P1FileP190(std::string name, std::string entryName, bool scanToEnd)
        : P1File(std::move(name), std::move(entryName), scanToEnd, PxP190File) {}

    // The first record is confirmed by the second data record: when that one names another line, it becomes
    // the first record instead. With scan-to-end off the scan ends there.
    bool Scan(App::IStreamSource& source) override;
};

} // namespace Domain
