#include "engine/KVNSettings.h"
#include "engine/ApplicationData.h"
#include "engine/KVNIniSettings.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using App::KVNSettings;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

const TDateTime CallTime = TDateTime::Encode(2025, 3, 14, 9, 26, 53, 589);

// Every stored field away from its default.
KVNSettings FullSettings() {
    KVNSettings settings;
    settings.app_settings.updateCheckFrequency = 1;
    settings.last_update_check = TDateTime::Encode(2024, 12, 31, 14, 7, 9, 250);
    settings.view_log = true;
    settings.verbose_logging = true;
    settings.current_project = "North 2";
    settings.recent_projects = {"North 2", "South", "Bøhm"};
    return settings;
}

void ExpectStoredFieldsEqual(const KVNSettings& actual, const KVNSettings& expected) {
    EXPECT_EQ(actual.app_settings.updateCheckFrequency, expected.app_settings.updateCheckFrequency);
    EXPECT_EQ(actual.last_update_check, expected.last_update_check);
    EXPECT_EQ(actual.view_log, expected.view_log);
    EXPECT_EQ(actual.verbose_logging, expected.verbose_logging);
    EXPECT_EQ(actual.current_project, expected.current_project);
    EXPECT_EQ(actual.recent_projects, expected.recent_projects);
}

class KVNSettingsTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    std::string path = dir.File("korvane.ini");
    TestSupport::TestClock clock{CallTime};
};

TEST_F(KVNSettingsTest, ANewRecordHoldsTheDefaults) {
    const App::ApplicationData data;
    EXPECT_EQ(data.project, App::KVNProject());
    EXPECT_EQ(data.settings.app_settings.updateCheckFrequency, 3);
    EXPECT_EQ(data.settings.last_update_check, TDateTime(0.0));
    EXPECT_FALSE(data.settings.view_log);
    EXPECT_FALSE(data.settings.verbose_logging);
    EXPECT_EQ(data.settings.current_project, "");
    EXPECT_TRUE(data.settings.recent_projects.empty());
}

TEST_F(KVNSettingsTest, ReadingWithoutAFileGivesTheDefaultsAndCreatesTheFile) {
    KVNSettings settings = FullSettings();
    App::KVNIniSettings::Read(settings, dir.File("new/korvane.ini"));
    // Never checked: the first start looks for a new version.
    ExpectStoredFieldsEqual(settings, KVNSettings());
    EXPECT_TRUE(fs::is_regular_file(dir.File("new/korvane.ini")));
}

TEST_F(KVNSettingsTest, WriteStoresTheSixKeysInOrderAndReadReturnsThem) {
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(App::KVNIniSettings::Write(FullSettings(), path));
    EXPECT_EQ(ReadFile(path), "[APPLICATION]\n"
                              "update_check_frequency=1\n"
                              "last_update_check=2024-12-31T14:07:09.250Z\n"
                              "view_log=1\n"
                              "verbose_logging=1\n"
                              "current_project=North 2\n"
                              "recent_projects_Count=3\n"
                              "recent_projects_0=North 2\n"
                              "recent_projects_1=South\n"
                              "recent_projects_2=Bøhm\n");
    KVNSettings read;
    App::KVNIniSettings::Read(read, path);
    ExpectStoredFieldsEqual(read, FullSettings());
}

TEST_F(KVNSettingsTest, ReadsTheListItemsTheCountNames) {
    WriteFile(path,
              "[APPLICATION]\nrecent_projects_Count=2\nrecent_projects_1=Second\nrecent_projects_0=First\n"
              "recent_projects_2=Beyond the count\n");
    KVNSettings settings;
    settings.recent_projects = {"stale"};
    App::KVNIniSettings::Read(settings, path);
    EXPECT_EQ(settings.recent_projects, (std::vector<std::string>{"First", "Second"}));
}

TEST_F(KVNSettingsTest, UnreadableValuesGiveTheDefaults) {
    WriteFile(path, "[APPLICATION]\nupdate_check_frequency=weekly\nlast_update_check=31.12.2024 14:07\n"
                    "view_log=perhaps\nverbose_logging=1\n");
    KVNSettings settings;
    App::KVNIniSettings::Read(settings, path);
    EXPECT_EQ(settings.app_settings.updateCheckFrequency, 3);
    EXPECT_EQ(settings.last_update_check, TDateTime(0.0));
    EXPECT_FALSE(settings.view_log);
    EXPECT_TRUE(settings.verbose_logging);
}

TEST_F(KVNSettingsTest, ReadSwitchesTheDatabasesPanelOffAndLeavesTheOtherOptions) {
    KVNSettings settings;
    settings.app_settings.showDatabasesPanel = true;
    settings.app_settings.diskSpaceWarningThreshold = 50;
    settings.app_settings.databasesFolder = "/srv/db";
    App::KVNIniSettings::Read(settings, path);
    EXPECT_FALSE(settings.app_settings.showDatabasesPanel);
    EXPECT_EQ(settings.app_settings.diskSpaceWarningThreshold, 50);
    EXPECT_EQ(settings.app_settings.databasesFolder, "/srv/db");
}

TEST_F(KVNSettingsTest, WriteKeepsOtherSectionsAndDropsStaleListItems) {
    WriteFile(path, "[Window]\nMain_Top=10\n\n[APPLICATION]\nrecent_projects_Count=4\nrecent_projects_0=a\n"
                    "recent_projects_1=b\nrecent_projects_2=c\nrecent_projects_3=d\n");
    KVNSettings settings;
    settings.recent_projects = {"x"};
    ASSERT_TRUE(App::KVNIniSettings::Write(settings, path));
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("[Window]\nMain_Top=10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("recent_projects_Count=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("recent_projects_0=x\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("recent_projects_1"), std::string::npos) << text;
}

TEST_F(KVNSettingsTest, AFailedWriteIsReportedAndLeavesTheFile) {
    WriteFile(path, "[APPLICATION]\nview_log=1\n");
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(App::KVNIniSettings::Write(FullSettings(), path));
    EXPECT_EQ(ReadFile(path), "[APPLICATION]\nview_log=1\n");
}

TEST_F(KVNSettingsTest, ApplicationDataLoadsAndSavesItsSettingsFile) {
    App::ApplicationData saved(path);
    saved.settings = FullSettings();
    saved.project.name = "not stored";
    ASSERT_TRUE(saved.SaveSettings());

    App::ApplicationData loaded(path);
    loaded.LoadSettings();
    ExpectStoredFieldsEqual(loaded.settings, FullSettings());
    EXPECT_EQ(loaded.project, App::KVNProject());
}

} // namespace
