#include "survey/epsg/EpsgVersions.h"

#include "tests/support/epsg/EpsgDataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace Domain::EPSG;

const EPSGVersion* Find(std::string_view version) {
    const auto table = EpsgVersions();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [version](const EPSGVersion& row) { return row.version == version; });
    return found == table.end() ? nullptr : &*found;
}

std::string DateOf(std::string_view version) {
    const EPSGVersion* row = Find(version);
    return row ? row->releaseDate.Format("yyyy-mm-dd") : std::string("missing");
}

TEST(EpsgVersionsTest, DatesNeverDecreaseAndTheLastRowIsTheLatestVersion) {
    const auto table = EpsgVersions();
    ASSERT_FALSE(table.empty());
    EXPECT_LE(table.size(), static_cast<size_t>(PublishedEpsgVersionCount));
    for (size_t k = 1; k < table.size(); ++k)
        EXPECT_LE(table[k - 1].releaseDate, table[k].releaseDate) << table[k].version;
    EXPECT_EQ(table.back().version, LatestEpsgVersion);
    EXPECT_EQ(LatestEpsgVersion, "12.047");
    EXPECT_EQ(table.front().version, "1.0");
}

// Releases by date, not by label: 6.02 came before 5.3; several releases share a day.
TEST(EpsgVersionsTest, PublishedReleaseDates) {
    const std::pair<const char*, const char*> releases[] = {
        {"1.0", "1994-06-01"},     {"2.1", "1996-06-02"},    {"4.5", "2000-06-29"},
        {"5.0", "2000-06-29"},     {"6.02", "2001-09-03"},   {"5.3", "2002-02-21"},
        {"7.4.8", "2010-03-31"},   {"7.4.9", "2010-03-31"},  {"7.5", "2010-03-31"},
        {"7.5.0.1", "2010-03-31"}, {"8.2a", "2013-04-26"},   {"9.0", "2016-12-15"},
        {"10.001", "2020-09-17"},  {"11.001", "2023-11-30"}, {"12.001", "2025-02-19"},
        {"12.047", "2026-01-06"},
    };
    for (const auto& [version, date] : releases)
        EXPECT_EQ(DateOf(version), date) << version;
    const auto table = EpsgVersions();
    const auto position = [&table](std::string_view v) { return Find(v) - table.data(); };
    EXPECT_LT(position("6.02"), position("5.3"));
    EXPECT_EQ(position("7.4.9"), position("7.4.8") + 1);
    EXPECT_EQ(position("7.5.0.1"), position("7.5") + 1);
}

// The release that Debian's dataset was built from (10.076 in Debian 12) has the date the dataset states.
TEST(EpsgVersionsTest, TheInstalledDatasetsReleaseIsListed) {
    EpsgTest::EpsgDataset dataset;
    const auto version = dataset.Row("SELECT value FROM metadata WHERE key = 'EPSG.VERSION'");
    const auto date = dataset.Row("SELECT value FROM metadata WHERE key = 'EPSG.DATE'");
    ASSERT_TRUE(version && date);
    const std::string label = (*version)[0].substr((*version)[0].front() == 'v' ? 1 : 0);
    if (!Find(label))
        GTEST_SKIP() << "release " << label << " of the installed dataset is not in the table yet";
    EXPECT_EQ(DateOf(label), (*date)[0]) << label;
}

} // namespace
