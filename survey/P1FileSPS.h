#pragma once

#include "survey/P1File.h"
#include "survey/UkooaPointRecord.h"

namespace Domain {

// The scan that SPS 1 and SPS 2.1 share: point records are the S and R records (X relation records count
// only for the point kind), the survey year comes from an "H02" header. The first point record is the
// first record; with scan-to-end on, the last point records follow from the last part of the file.
class P1FileSPS : public P1File {
public:
    bool Scan(App::IStreamSource& source) override;

protected:
    P1FileSPS(std::string name, std::string entryName, bool scanToEnd, int type,
              const UkooaPointColumns& pointColumns)
        : P1File(std::move(name), std::move(entryName), scanToEnd, type), columns(pointColumns) {}

private:
    // SPS 2.1 names it in its "H023" header; every such header counts.
    void ReadLineSequenceNumber(const std::string& line);

    const UkooaPointColumns& columns;
};

class P1FileSPS1 final : public P1FileSPS {
public:
    P1FileSPS1(std::string name, std::string entryName, bool scanToEnd)
        : P1FileSPS(std::move(name), std::move(entryName), scanToEnd, PxSPS1File, SPS1PointColumns) {}
};

// SPS 2.1 also names the line sequence number in its "H023" header.
class P1FileSPS2 final : public P1FileSPS {
public:
    P1FileSPS2(std::string name, std::string entryName, bool scanToEnd)
        : P1FileSPS(std::move(name), std::move(entryName), scanToEnd, PxSPS2File, SPS2PointColumns) {}
};

} // namespace Domain
