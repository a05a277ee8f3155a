#include "gui/ApplicationSettingsFrame.h"
#include "gui/SettingsForm.h"

#include "tests/gui/GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace {

using App::ApplicationSettings;
using GuiTest::Child;

auto Fields(const ApplicationSettings& s) {
    return std::tie(s.showDatabasesPanel, s.showAppDataPanel, s.showLaunchOnStartupPanel,
                    s.showDiskUsagePanel, s.databasesFolder, s.updateCheckFrequency, s.useAppDataPath,
                    s.runAtWindowsStartup, s.diskSpaceWarningActive, s.diskSpaceWarningThreshold);
}

// Every value away from its default, every panel hidden.
ApplicationSettings Unusual() {
    ApplicationSettings s;
    s.showDatabasesPanel = false;
    s.databasesFolder = "  /srv/databases ";
    s.updateCheckFrequency = 2;
    s.useAppDataPath = s.runAtWindowsStartup = true;
    s.diskSpaceWarningActive = false;
    s.diskSpaceWarningThreshold = 80;
    return s;
}

class ApplicationSettingsFrameTest : public testing::Test {
protected:
    QWidget host;
    std::unique_ptr<Gui::TApplicationSettingsFrame> frame;

    void Load(const ApplicationSettings& settings) {
        frame = std::make_unique<Gui::TApplicationSettingsFrame>(settings, &host);
        host.show();
    }
    template <typename T = QWidget> T* Get(const char* name) const { return Child<T>(frame.get(), name); }
};

TEST_F(ApplicationSettingsFrameTest, TheFrequencyChoiceOffersFiveTaggedItemsAndSelectsTheSetting) {
    Load(Unusual());
    auto* combo = Get<QComboBox>("UpdateCheckFrequencySelection");
    ASSERT_EQ(combo->count(), 5);
    const char* texts[] = {"Always", "Daily", "Weekly", "Monthly", "Never"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(combo->itemText(i), texts[i]);
        EXPECT_EQ(combo->itemData(i).toInt(), i);
    }
    for (const int frequency : {0, 1, 2, 3, 4, 9, -1}) {
        SCOPED_TRACE(frequency);
        ApplicationSettings settings = Unusual();
        settings.updateCheckFrequency = frequency;
        Load(settings);
        const int expected =
            frequency >= 0 && frequency <= 4 ? frequency : 0; // unknown values read as Always
        EXPECT_EQ(Get<QComboBox>("UpdateCheckFrequencySelection")->currentIndex(), expected);
        EXPECT_EQ(frame->GetSettings().updateCheckFrequency, expected);
    }
}

TEST_F(ApplicationSettingsFrameTest,
       WithOnlyTheUpdatesPanelEveryOtherValueComesBackAsItCameButTheFolderTrimmed) {
    Load(Unusual());
    for (const char* hidden : {"DatabasesPanel", "AppDataPanel", "LaunchOnStartupPanel", "DiskUsagePanel"})
        EXPECT_FALSE(Get(hidden)->isVisible()) << hidden;
    EXPECT_TRUE(Get("UpdatesPanel")->isVisible());
    Get<QComboBox>("UpdateCheckFrequencySelection")->setCurrentIndex(4);
    ApplicationSettings expected = Unusual();
    expected.databasesFolder = "/srv/databases";
    expected.updateCheckFrequency = 4;
    EXPECT_EQ(Fields(frame->GetSettings()), Fields(expected));
}

TEST_F(ApplicationSettingsFrameTest, ShownPanelsGiveTheirControlsBackAndTheThresholdFollowsItsBox) {
    ApplicationSettings settings = Unusual();
    settings.showDatabasesPanel = settings.showAppDataPanel = settings.showLaunchOnStartupPanel =
        settings.showDiskUsagePanel = true;
    settings.diskSpaceWarningActive = true;
    Load(settings);
    EXPECT_EQ(Get<QLineEdit>("DatabasesPath")->text(), "  /srv/databases ");
    EXPECT_TRUE(Get<QCheckBox>("UseAppDataPath")->isChecked());
    EXPECT_EQ(Get<QLineEdit>("DiskSpaceWarningThreshold")->text(), "80");
    EXPECT_TRUE(Get("DiskSpaceWarningThreshold")->isVisible());

    Get<QCheckBox>("DiskSpaceWarningActive")->click();
    EXPECT_FALSE(Get("DiskSpaceWarningThreshold")->isVisible());
    Get<QCheckBox>("DiskSpaceWarningActive")->click();
    EXPECT_TRUE(Get("DiskSpaceWarningThreshold")->isVisible());

    Get<QCheckBox>("UseAppDataPath")->click();
    Get<QCheckBox>("RunApplicationAtWindowsStartup")->click();
    Get<QLineEdit>("DiskSpaceWarningThreshold")->setText("9o");
    const ApplicationSettings read = frame->GetSettings();
    EXPECT_FALSE(read.useAppDataPath);
    EXPECT_FALSE(read.runAtWindowsStartup);
    EXPECT_TRUE(read.diskSpaceWarningActive);
    EXPECT_EQ(read.diskSpaceWarningThreshold, 0);

    GuiTest::ScriptedFilePicker picker;
    picker.Answer({"/srv/other"});
    QTest::mouseClick(Get<QPushButton>("BrowseDatabasesFolder"), Qt::LeftButton);
    ASSERT_EQ(picker.setups.size(), 1u);
    EXPECT_EQ(picker.setups[0].title, "Select Databases Folder");
    EXPECT_EQ(picker.setups[0].mode, Gui::FileDialogSetup::Mode::Folder);
    EXPECT_EQ(frame->GetSettings().databasesFolder, "/srv/other");
}

TEST(OptionsDialog, OnlyTheUpdateChoiceIsShownAndOkHandsTheChoiceBack) {
    ApplicationSettings settings = Unusual();
    settings.showDatabasesPanel = true;
    Gui::TSettingsForm form(nullptr, settings);
    EXPECT_FALSE(settings.showDatabasesPanel); // switched off in the caller's record
    EXPECT_EQ(form.windowTitle(), "Options");
    form.show();
    EXPECT_FALSE(Child<QWidget>(&form, "DatabasesPanel")->isVisible());
    auto* combo = Child<QComboBox>(&form, "UpdateCheckFrequencySelection");
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->currentText(), "Weekly");
    combo->setCurrentIndex(4);
    GuiTest::Screenshot(&form, "options-dialog");
    QTest::mouseClick(Child<QPushButton>(&form, "OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(form.Accepted());
    form.GetSettings(settings);
    ApplicationSettings expected = Unusual();
    expected.databasesFolder = "/srv/databases";
    expected.updateCheckFrequency = 4; // Never
    EXPECT_EQ(Fields(settings), Fields(expected));
}

TEST(OptionsDialog, CancelIsNotAccepted) {
    ApplicationSettings settings;
    GuiTest::WhenModal([](QWidget* dialog) {
        Child<QComboBox>(dialog, "UpdateCheckFrequencySelection")->setCurrentIndex(4);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Gui::TSettingsForm form(nullptr, settings);
    form.exec();
    EXPECT_FALSE(form.Accepted());
}

} // namespace
