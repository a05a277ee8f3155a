/*
 * Checks the App definitions: the defaults of the settings and window placement records, how the
 * file filter strings join, two numeric constants, and how SubString slices from a 1-based start.
 */
#include "app/AppDefinitions.h"

#include <gtest/gtest.h>

namespace {

TEST(AppDefinitions, DefaultsOfTheSettingsRecords) {
    const App::ApplicationSettings settings;
    EXPECT_EQ(settings.updateCheckFrequency, 3);
    EXPECT_EQ(settings.diskSpaceWarningThreshold, 95);
    EXPECT_TRUE(settings.showDatabasesPanel);
    EXPECT_FALSE(settings.showAppDataPanel || settings.showLaunchOnStartupPanel ||
                 settings.showDiskUsagePanel);

    const App::FormPlacement placement;
    EXPECT_TRUE(placement.Visible);
    EXPECT_EQ(placement.Top + placement.Left + placement.Height + placement.Width + placement.State, 0);
}

TEST(AppDefinitions, FiltersConcatenateIntoOneFilterText) {
    const std::string filter = std::string(App::TextFilter) + std::string(App::AllFilesFilter);
    EXPECT_EQ(filter, "Text files|*.txt|All files|*.*|");
}

TEST(AppDefinitions, ArcSecondsUseTheReciprocalOfTheRoundedRadianValue) {
    EXPECT_NEAR(App::ArcSecondsPerRadian, 206264.80672, 1e-5);
    // The value is written as -2147483647 - 1 because 2147483648 alone does not fit in an int, so
    // that literal would not have type int.
    EXPECT_EQ(App::NullInt, -2147483647 - 1);
}

TEST(AppDefinitions, SubStringCountsFromOneAndCutsToTheText) {
    struct Case {
        int start;
        int count;
        const char* expected;
    };
    // A start below 1 reads from the first character ({0,2} gives "ab", {-5,1} gives "a"). A count
    // past the end stops at the end ({4,10} gives "def"). A start past the end or a zero count
    // gives empty text.
    const Case cases[] = {{1, 3, "abc"}, {4, 10, "def"}, {0, 2, "ab"}, {7, 1, ""}, {2, 0, ""}, {-5, 1, "a"}};
    for (const auto& c : cases)
        EXPECT_EQ(App::SubString("abcdef", c.start, c.count), c.expected) << c.start << "," << c.count;
}

} // namespace
