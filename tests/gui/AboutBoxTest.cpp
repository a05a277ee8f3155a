#include "gui/About.h"

#include "tests/gui/GuiTestSupport.h"

#include "Version.h"

#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using GuiTest::Child;

QString LabelText(const QWidget* box, const char* name) {
    return Child<QLabel>(box, name)->text();
}

TEST(AboutBox, ShowsTheVersionTextsTheBuildDateAndTheLegalNotice) {
    Gui::TAboutBox box(nullptr, {"Korvane", 46240}, "Brell - Korvane - 1.11");
    box.show();
    GuiTest::Screenshot(&box, "about-box");
    EXPECT_EQ(box.windowTitle(), "Brell - Korvane - 1.11");
    EXPECT_EQ(LabelText(&box, "Title"), "Korvane");
    EXPECT_EQ(LabelText(&box, "Version"), "1.11.0.0");
    EXPECT_EQ(LabelText(&box, "LegalNotice"),
              QString::fromUtf8("Copyright \u00A9 ") + Version::LegalCopyright);
    EXPECT_EQ(LabelText(&box, "BuildDate"), QLocale().toString(QDate(2026, 8, 6), QLocale::ShortFormat));
    EXPECT_TRUE(Child<QLabel>(&box, "BuildDate")->isVisible());
    EXPECT_FALSE(Child<QLabel>(&box, "ApplicationIcon")->pixmap().isNull());
    EXPECT_EQ(box.focusWidget(), Child<QPushButton>(&box, "OKButton"));

    Gui::TAboutBox undated(nullptr, {"Korvane", 0}, "Brell - Korvane - 1.11");
    undated.show();
    EXPECT_FALSE(Child<QLabel>(&undated, "BuildDate")->isVisible());
    EXPECT_FALSE(Child<QLabel>(&undated, "BuildDateLabel")->isVisible());
}

TEST(AboutBox, TheLinksOpenTheWebSiteAndAMailToTheSupportAddress) {
    Gui::TAboutBox box(nullptr, {"Korvane", 46240}, "Brell - Korvane - 1.11");
    box.show();
    auto* web = Child<QLabel>(&box, "WebLink");
    auto* email = Child<QLabel>(&box, "EmailLink");
    EXPECT_EQ(web->text(), "www.brell.example");
    EXPECT_EQ(web->toolTip(), Version::MakerWebsite);
    EXPECT_EQ(email->text(), Version::SupportEmail);
    EXPECT_EQ(web->cursor().shape(), Qt::PointingHandCursor);

    const GuiTest::OpenedUrls opened;
    QTest::mouseClick(web, Qt::LeftButton);
    QTest::mouseClick(email, Qt::LeftButton);
    ASSERT_EQ(opened.urls.size(), 2u);
    EXPECT_EQ(opened.urls[0], QUrl(Version::MakerWebsite));
    EXPECT_EQ(opened.urls[1], QUrl(QString("mailto:") + Version::SupportEmail));
}

TEST(AboutBox, EnterAndEscBothClose) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool shown = false;
        GuiTest::WhenModal([&](QWidget* dialog) {
            shown = dialog->objectName() == "TAboutBox";
            QTest::keyClick(dialog, key);
        });
        Gui::ShowAboutBox("Brell - Korvane - 1.11", {"Korvane", 46240});
        EXPECT_TRUE(shown);
    }
}

} // namespace
