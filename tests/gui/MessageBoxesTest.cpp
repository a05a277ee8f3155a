#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/WaitCursor.h"

#include "tests/gui/GuiTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Gui;

const std::map<int, const char*> ButtonNames = {{IDOK, "OkButton"},
                                                {IDCANCEL, "CancelButton"},
                                                {IDRETRY, "RetryButton"},
                                                {IDYES, "YesButton"},
                                                {IDNO, "NoButton"}};

// Button code in, the buttons shown (by their answers); a code the program does not know shows OK.
const std::vector<std::pair<int, std::vector<int>>> ButtonSets = {
    {MB_OK, {IDOK}},
    {MB_OKCANCEL, {IDOK, IDCANCEL}},
    {MB_ABORTRETRYIGNORE, {IDOK}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
    {99, {IDOK}},
    {-1, {IDOK}},
};

// The visible push buttons of a box, by object name.
std::vector<std::string> ShownButtons(QWidget* box) {
    std::vector<std::string> names;
    for (const QPushButton* button : box->findChildren<QPushButton*>())
        if (button->isVisible())
            names.push_back(button->objectName().toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> NamesOf(const std::vector<int>& answers) {
    std::vector<std::string> names;
    for (const int answer : answers)
        names.emplace_back(ButtonNames.at(answer));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(MessageBoxes, ButtonCodesShowTheirButtonsAndAnswersComeBackAsGiven) {
    for (const auto& [code, answers] : ButtonSets)
        EXPECT_EQ(ButtonsForCode(code), answers) << "code " << code;
    const std::vector<std::pair<int, int>> answers = {
        {0, IDOK},          {IDOK, IDOK},       {IDCANCEL, IDCANCEL},
        {IDABORT, IDABORT}, {IDRETRY, IDRETRY}, {IDIGNORE, IDIGNORE},
        {IDYES, IDYES},     {IDNO, IDNO},       {8, IDOK},
        {-3, IDOK}};
    for (const auto& [answer, mapped] : answers)
        EXPECT_EQ(MapAnswer(answer), mapped) << "answer " << answer;
}

// Every button of every set answers with its own code; Esc and the close box answer Cancel whatever
// buttons the box has, Yes/No included.
TEST(MessageBoxes, EachButtonEscAndCloseGiveTheirAnswerInARealBox) {
    for (const auto& [code, answers] : ButtonSets) {
        for (const int answer : answers) {
            std::vector<std::string> shown;
            GuiTest::WhenModal([&, answer](QWidget* box) {
                shown = ShownButtons(box);
                QTest::mouseClick(GuiTest::Child<QPushButton>(box, ButtonNames.at(answer)), Qt::LeftButton);
            });
            EXPECT_EQ(InformationBox("Pick one", code), answer) << "code " << code;
            EXPECT_EQ(shown, NamesOf(answers)) << "code " << code;
        }
        GuiTest::WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        EXPECT_EQ(WarningBox("Esc", code), IDCANCEL) << "Esc, code " << code;
        GuiTest::WhenModal([](QWidget* box) { box->close(); });
        EXPECT_EQ(ErrorBox("Close", code), IDCANCEL) << "close box, code " << code;
    }
}

TEST(MessageBoxes, EachKindHasItsTitleIconAndTheTextWithItsLineBreaks) {
    struct Case {
        int (*box)(const std::string&, int);
        QString title;
        QMessageBox::Icon icon;
        int buttons;
        std::string screenshot;
    };
    const std::vector<Case> cases = {
        {InformationBox, "Information", QMessageBox::Information, MB_YESNO, "information-box"},
        {WarningBox, "Warning", QMessageBox::Warning, MB_YESNOCANCEL, "warning-box"},
        {ErrorBox, "Error", QMessageBox::Critical, MB_OK, "error-box"},
    };
    const std::string text = "Unable to find file:\n\n/opt/korvane/Manual/Korvane_Manual.pdf";
    for (const Case& c : cases) {
        QString title, shownText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        GuiTest::WhenModal([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            icon = box->icon();
            shownText = box->text();
            GuiTest::Screenshot(box, c.screenshot);
            box->accept();
        });
        c.box(text, c.buttons);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(icon, c.icon);
        // Plain text: the empty line between the two parts stays.
        EXPECT_EQ(shownText.toStdString(), text);
    }
}

TEST(MessageBoxes, TheHourglassStepsAsideForTheBoxAndComesBackAfterIt) {
    const TWaitCursor wait;
    Qt::CursorShape during = Qt::WaitCursor;
    GuiTest::WhenModal([&](QWidget* box) {
        during = QGuiApplication::overrideCursor()->shape();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    InformationBox("Working", MB_OK);
    EXPECT_EQ(during, Qt::ArrowCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

TEST(MessageBoxes, WithoutAnHourglassNoCursorIsLeftBehind) {
    GuiTest::WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    InformationBox("Idle", MB_OK);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(MessageBoxes, AnInstalledPresenterAnswersAndItsAnswerIsMapped) {
    GuiTest::ScriptedMessageBoxes boxes;
    boxes.Answer(IDNO);
    boxes.Answer(42);
    EXPECT_EQ(WarningBox("Save changes?", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(ErrorBox("Broken", MB_OK), IDOK);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes.shown[0].buttons, MB_YESNOCANCEL);
    EXPECT_EQ(boxes.shown[1].text, "Broken");
}

class RecordedAlert : public AlertSound {
public:
    explicit RecordedAlert(std::vector<std::string>& events)
        : events(events), previous(SetAlertSound(this)) {}
    ~RecordedAlert() override { SetAlertSound(previous); }
    void Play() override { events.push_back("alert"); }

private:
    std::vector<std::string>& events;
    AlertSound* previous;
};

// Warnings, errors and questions sound the alert before the box shows; a plain information box is quiet.
TEST(MessageBoxes, WarningsErrorsAndQuestionsSoundTheAlertBeforeTheBoxShows) {
    const struct {
        int (*box)(const std::string&, int);
        int buttons;
        bool alert;
    } cases[] = {
        {InformationBox, MB_OK, false},      {InformationBox, MB_YESNO, true},
        {InformationBox, MB_OKCANCEL, true}, {WarningBox, MB_OK, true},
        {WarningBox, MB_YESNOCANCEL, true},  {ErrorBox, MB_OK, true},
        {InformationBox, 99, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> events;
        const RecordedAlert alert(events);
        GuiTest::ScriptedMessageBoxes boxes;
        boxes.whileShown = [&] { events.push_back("box"); };
        c.box("Text", c.buttons);
        const std::vector<std::string> expected =
            c.alert ? std::vector<std::string>{"alert", "box"} : std::vector<std::string>{"box"};
        EXPECT_EQ(events, expected) << "buttons " << c.buttons;
    }
}

// The box sits over the window the user works in; a box that comes while none of the program's windows is
// active (a timer's message) sits over the main window.
TEST(MessageBoxes, ABoxIsCentredOnTheWindowThatRaisedIt) {
    QWidget main;
    main.setGeometry(20, 30, 520, 400); // within the offscreen screen (800 x 600)
    QWidget log;
    log.setGeometry(330, 170, 420, 360);
    SetMainForm(&main);
    main.show();
    log.show();
    const auto centreOfBox = [](auto raise) {
        QPoint centre;
        GuiTest::WhenModal([&](QWidget* box) {
            // Where it shows: under a window manager, once framed.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
            QTest::qWait(50);
            centre = box->frameGeometry().center();
            box->close();
        });
        raise();
        return centre;
    };
    for (QWidget* active : {&main, &log}) {
        active->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(active));
        const QPoint centre = centreOfBox([] { WarningBox("Over the active window", MB_OK); });
        EXPECT_LE((centre - active->frameGeometry().center()).manhattanLength(), 4)
            << active->objectName().toStdString();
    }
    log.hide();
    main.hide();
    main.show(); // shown but not active
    QApplication::setActiveWindow(nullptr);
    const QPoint centre = centreOfBox([] { ErrorBox("From a timer", MB_OK); });
    EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 4);
    SetMainForm(nullptr);
}

} // namespace
