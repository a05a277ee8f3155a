#include "gui/ControlUtils.h"
#include "gui/SystemUtils.h"

#include "tests/gui/GuiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(ControlUtils, IntegerFieldsFallBackToTheirDefault) {
    QLineEdit edit;
    const std::vector<std::pair<QString, int>> cases = {{" 42 ", 42}, {"42", 42},        {"-5", -5},
                                                        {"", 7},      {"   ", 7},        {"4x2", 7},
                                                        {"abc", 7},   {"99999999999", 7}};
    for (const auto& [text, expected] : cases) {
        edit.setText(text);
        EXPECT_EQ(Utils::GetControlInt(&edit, 7), expected) << text.toStdString();
    }
}

TEST(ControlUtils, TextsAreReadTrimmedFromEveryKindOfField) {
    QLineEdit edit("  host.example  ");
    QComboBox combo;
    combo.setEditable(true);
    combo.setCurrentText("\tsftp ");
    QLabel label(" Project: x ");
    QPlainTextEdit text("  two\nlines \n");
    QCheckBox box(" Verbose");
    EXPECT_EQ(Utils::GetControlText(&edit), "host.example");
    EXPECT_EQ(Utils::GetControlText(&combo), "sftp");
    EXPECT_EQ(Utils::GetControlText(&label), "Project: x");
    EXPECT_EQ(Utils::GetControlText(&text), "two\nlines");
    EXPECT_EQ(Utils::GetControlText(&box), "Verbose");
    edit.setText("    ");
    EXPECT_EQ(Utils::GetControlText(&edit), "");
    EXPECT_EQ(Utils::GetControlText(nullptr), "");
}

TEST(ControlUtils, SettingEnablingAndCheckBoxes) {
    QLineEdit edit;
    Utils::SetControlInt(&edit, -5);
    EXPECT_EQ(edit.text(), "-5");
    Utils::SetControlText(&edit, "anonymous");
    EXPECT_EQ(edit.text(), "anonymous");

    QCheckBox box;
    QRadioButton radio;
    EXPECT_FALSE(Utils::IsChecked(&box));
    box.setChecked(true);
    radio.setChecked(true);
    EXPECT_TRUE(Utils::IsChecked(&box));
    EXPECT_TRUE(Utils::IsChecked(&radio));
    EXPECT_FALSE(Utils::IsChecked(nullptr));

    QLineEdit first, third;
    Utils::EnableControls3(&first, nullptr, &third, false);
    EXPECT_FALSE(first.isEnabled());
    EXPECT_FALSE(third.isEnabled());
    Utils::EnableControls(nullptr, &third, true);
    EXPECT_TRUE(third.isEnabled());
    EXPECT_FALSE(first.isEnabled());
}

TEST(SystemUtils, LinksOpenAsTheyAreAndPathsAsLocalFiles) {
    GuiTest::OpenedUrls opened;
    Utils::ShellOpen("https://www.example.com/korvane");
    Utils::ShellOpen("mailto:support@example.com");
    Utils::ShellOpen("relative/file.pdf");
    Utils::ShellOpen("");
    ASSERT_EQ(opened.urls.size(), 3u);
    EXPECT_EQ(opened.urls[0], QUrl("https://www.example.com/korvane"));
    EXPECT_EQ(opened.urls[1].scheme(), "mailto");
    EXPECT_EQ(opened.urls[2], QUrl::fromLocalFile(QDir::current().absoluteFilePath("relative/file.pdf")));
}

// A folder goes to the desktop's opener, as a document does, with its full path.
TEST(SystemUtils, AFolderGoesToTheOpenerWithItsFullPath) {
    GuiTest::ScriptedDocumentOpener opener;
    Utils::OpenFolder("relative/folder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.Opened().empty(); }, 10'000));
    EXPECT_EQ(opener.Opened(),
              std::vector<std::string>{QDir::current().absoluteFilePath("relative/folder").toStdString()});
}

TEST(SystemUtils, TheDesktopFolderComesFromXdgDesktopDirFirst) {
    const char* old = std::getenv("XDG_DESKTOP_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_DESKTOP_DIR", "/srv/desk", 1);
    EXPECT_EQ(Utils::GetDesktopFolder(), "/srv/desk");
    setenv("XDG_DESKTOP_DIR", "relative", 1);
    EXPECT_NE(Utils::GetDesktopFolder(), "relative");
    EXPECT_FALSE(Utils::GetDesktopFolder().empty());
    if (old)
        setenv("XDG_DESKTOP_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_DESKTOP_DIR");
}

} // namespace
