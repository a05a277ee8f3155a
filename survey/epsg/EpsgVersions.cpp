#include "survey/epsg/EpsgVersions.h"

#include <vector>

namespace Domain::EPSG {

namespace {

struct VersionRow {
    std::string_view version;
    int year;
    int month;
    int day;
};

// The release history, oldest first. Rows dated as PROJ's database metadata records the release it was
// built from are marked (PROJ).
constexpr VersionRow VersionRows[] = {
    {"1.0", 1994, 6, 1},      {"2.1", 1996, 6, 2},      {"4.5", 2000, 6, 29},   {"5.0", 2000, 6, 29},
    {"6.02", 2001, 9, 3},     {"5.3", 2002, 2, 21},     {"7.4.8", 2010, 3, 31}, {"7.4.9", 2010, 3, 31},
    {"7.5", 2010, 3, 31},     {"7.5.0.1", 2010, 3, 31}, {"8.2a", 2013, 4, 26},  {"9.0", 2016, 12, 15},
    {"9.9.1", 2020, 9, 12},                             // (PROJ)
    {"10.001", 2020, 9, 17},  {"10.008", 2020, 12, 16}, // (PROJ)
    {"10.027", 2021, 6, 17},                            // (PROJ)
    {"10.076", 2022, 8, 31},                            // (PROJ)
    {"10.078", 2022, 12, 13},                           // (PROJ)
    {"10.081", 2023, 1, 19},                            // (PROJ)
    {"11.001", 2023, 11, 30}, {"11.012", 2024, 7, 6},   // (PROJ)
    {"12.001", 2025, 2, 19},  {"12.022", 2025, 8, 30},  // (PROJ)
    {"12.029", 2025, 10, 2},                            // (PROJ)
    {"12.047", 2026, 1, 6},
};

std::vector<EPSGVersion> BuildTable() {
    std::vector<EPSGVersion> table;
    table.reserve(std::size(VersionRows));
    for (const VersionRow& row : VersionRows)
        table.push_back({row.version, TDateTime::Encode(row.year, row.month, row.day)});
    return table;
}

} // namespace

std::span<const EPSGVersion> EpsgVersions() {
    static const std::vector<EPSGVersion> table = BuildTable();
    return table;
}

} // namespace Domain::EPSG
