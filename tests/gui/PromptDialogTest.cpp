#include "gui/DialogForm.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Gui;
using GuiTest::Child;

// Types into the first field (after emptying it) and presses a key: Enter is OK, Esc is Cancel.
void TypeAndPress(const QString& text, Qt::Key key, const std::string& screenshot = {}) {
    GuiTest::WhenModal([=](QWidget* dialog) {
        auto* edit = Child<QLineEdit>(dialog, "Edit1");
        edit->clear();
        QTest::keyClicks(edit, text);
        GuiTest::Screenshot(dialog, screenshot);
        QTest::keyClick(edit, key);
    });
}

TEST(PromptDialog, TextAnsweredWithEnterComesBackTrimmed) {
    TypeAndPress("  survey 12\t ", Qt::Key_Return, "prompt-text");
    const DialogResult result = DialogForm::InputText(nullptr, "New Project", "Project name:", "");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.firstText, "survey 12");
}

TEST(PromptDialog, CancelAndEscReturnNotOkWithTheTextsAllTheSame) {
    TypeAndPress("kept ", Qt::Key_Escape);
    DialogResult result = DialogForm::InputText(nullptr, "Save Project As", "Project name:", "x");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.firstText, "kept");

    GuiTest::WhenModal([](QWidget* dialog) {
        QTest::mouseClick(Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    });
    result = DialogForm::InputText(nullptr, "Save Project As", "Project name:", "  default  ");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.firstText, "default");
}

TEST(PromptDialog, TheCaptionPromptAndDefaultTextAreShownAndTheFirstFieldHasTheFocus) {
    QString caption, prompt, text;
    bool focused = false;
    GuiTest::WhenModal([&](QWidget* dialog) {
        caption = dialog->windowTitle();
        prompt = Child<QLabel>(dialog, "Label1")->text();
        auto* edit = Child<QLineEdit>(dialog, "Edit1");
        text = edit->text();
        focused = dialog->focusWidget() == edit;
        QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    });
    const DialogResult result = DialogForm::InputText(nullptr, "New Project", "Project name:", "default");
    EXPECT_EQ(caption, "New Project");
    EXPECT_EQ(prompt, "Project name:");
    EXPECT_EQ(text, "default");
    EXPECT_TRUE(focused);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.firstText, "default");
}

TEST(PromptDialog, TextWithCheckBoxReturnsTheTickedBox) {
    GuiTest::WhenModal([](QWidget* dialog) {
        auto* box = Child<QCheckBox>(dialog, "CheckBox");
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->text(), "Case sensitive");
        QTest::keyClicks(Child<QLineEdit>(dialog, "Edit1"), "ERROR");
        box->click();
        GuiTest::Screenshot(dialog, "prompt-text-with-check-box");
        QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    });
    const DialogResult result = DialogForm::InputTextWithCheckBox(
        nullptr, "Filter", "Type filter phrase (cancel to remove filter):", "", "Case sensitive", false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.firstText, "ERROR");
    EXPECT_TRUE(result.checked);
}

TEST(PromptDialog, PickFromAListReturnsTheChosenItem) {
    GuiTest::WhenModal([](QWidget* dialog) {
        auto* combo = Child<QComboBox>(dialog, "ComboBox");
        EXPECT_TRUE(combo->isVisible());
        EXPECT_FALSE(Child<QLineEdit>(dialog, "Edit1")->isVisible());
        EXPECT_EQ(combo->currentIndex(), 0);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        GuiTest::Screenshot(dialog, "prompt-select-from-list");
        QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    });
    const DialogResult result = DialogForm::SelectFromList(
        nullptr, "Open Project", "Project name:", {"default", "north", "south"}, 0, false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.comboIndex, 2);
    EXPECT_EQ(result.comboText, "south");
}

TEST(PromptDialog, ListIndexRules) {
    struct Case {
        std::vector<std::string> items;
        int index;
        int selected;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, 0, -1, ""},          // empty list: nothing selected
        {{"a", "b"}, 5, 0, "a"},  // beyond the list: the first item
        {{"a", "b"}, 1, 1, "b"},  //
        {{"a", "b"}, -1, -1, ""}, // negative: nothing
    };
    for (const Case& c : cases) {
        GuiTest::WhenModal([](QWidget* dialog) {
            QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
        });
        const DialogResult result =
            DialogForm::SelectFromList(nullptr, "Delete Project", "Project name:", c.items, c.index, false);
        EXPECT_EQ(result.comboIndex, c.selected) << "index " << c.index;
        EXPECT_EQ(result.comboText, c.text) << "index " << c.index;
    }
}

TEST(PromptDialog, AnEditableListReturnsTheTypedText) {
    GuiTest::WhenModal([](QWidget* dialog) {
        auto* combo = Child<QComboBox>(dialog, "ComboBox");
        EXPECT_EQ(combo->toolTip(), "Enter text to edit");
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), "west");
        QTest::mouseClick(Child<QPushButton>(dialog, "OkButton"), Qt::LeftButton);
    });
    const DialogResult result = DialogForm::SelectFromList(nullptr, "Open", "Name:", {"east"}, 0, true);
    EXPECT_EQ(result.comboText, "west");
}

// What each mode shows: first field, its button, second field, its button, combo box, check box.
TEST(PromptDialog, ModesShowTheirParts) {
    struct Case {
        int mode;
        std::vector<bool> shown;
        bool wide;
    };
    const std::vector<Case> cases = {
        {0, {true, false, false, false, false, false}, false},
        {1, {true, true, false, false, false, false}, true},
        {2, {false, false, false, false, false, true}, false},
        {3, {true, false, false, false, false, true}, false},
        {4, {true, false, true, true, false, false}, true},
        {5, {true, false, true, false, false, false}, false},
        {6, {true, false, true, false, false, true}, false},
        {7, {false, false, false, false, true, false}, false},
    };
    const char* parts[] = {"Edit1", "OpenFileButton1", "Edit2", "OpenFileButton2", "ComboBox", "CheckBox"};
    DialogParms parms;
    parms.firstPrompt = "First:";
    for (const Case& c : cases) {
        TDialog dialog(nullptr, parms, c.mode);
        dialog.show();
        for (size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(Child<QWidget>(&dialog, parts[i])->isVisible(), c.shown[i])
                << "mode " << c.mode << " " << parts[i];
        EXPECT_EQ(Child<QLabel>(&dialog, "Label1")->isVisible(), c.mode != 7) << "mode " << c.mode;
        EXPECT_EQ(dialog.width() >= 760, c.wide) << "mode " << c.mode;
        if (c.mode == 6)
            GuiTest::Screenshot(&dialog, "prompt-mode-6");
    }
}

TEST(PromptDialog, TwoRowsAreTallerThanOneAndTheHeightFollowsWhatIsShown) {
    DialogParms parms;
    TDialog one(nullptr, parms, 0);
    TDialog two(nullptr, parms, 5);
    one.show();
    two.show();
    EXPECT_GT(two.height(), one.height());
    EXPECT_EQ(one.minimumHeight(), one.maximumHeight());
}

TEST(PromptDialog, ALongPromptWidensTheWindow) {
    DialogParms parms;
    parms.firstPrompt = std::string(120, 'W') + ":";
    TDialog dialog(nullptr, parms, 0);
    dialog.show();
    const QLabel* label = Child<QLabel>(&dialog, "Label1");
    EXPECT_GT(dialog.width(), 380);
    EXPECT_GE(label->width(), label->sizeHint().width());
}

TEST(PromptDialog, ButtonCaptionsYesNoAndHiddenCancel) {
    DialogParms parms;
    parms.okCaption = "Replace";
    parms.cancelCaption = "Keep";
    TDialog captions(nullptr, parms, 0);
    EXPECT_EQ(Child<QPushButton>(&captions, "OkButton")->text(), "Replace");
    EXPECT_EQ(Child<QPushButton>(&captions, "CancelButton")->text(), "Keep");

    parms.yesNo = true;
    parms.hideCancel = true;
    TDialog yesNo(nullptr, parms, 0);
    yesNo.show();
    EXPECT_EQ(Child<QPushButton>(&yesNo, "OkButton")->text(), "Yes");
    EXPECT_EQ(Child<QPushButton>(&yesNo, "CancelButton")->text(), "No");
    EXPECT_FALSE(Child<QPushButton>(&yesNo, "CancelButton")->isVisible());
}

TEST(PromptDialog, TheSecondFieldMirrorsTheFirstUntilTheUserTypesInIt) {
    DialogParms parms;
    parms.secondText = "/data/projects";
    parms.mirrorFirstText = true;
    TDialog dialog(nullptr, parms, 5);
    dialog.show();
    auto* edit1 = Child<QLineEdit>(&dialog, "Edit1");
    auto* edit2 = Child<QLineEdit>(&dialog, "Edit2");
    QTest::keyClicks(edit1, "north");
    EXPECT_EQ(edit2->text(), "/data/projects/north");
    QTest::keyClicks(edit2, "X");
    QTest::keyClicks(edit1, "2");
    EXPECT_EQ(edit2->text(), "/data/projects/northX");
}

TEST(PromptDialog, TheCheckBoxCanDisableBothFields) {
    DialogParms parms;
    parms.checkBoxDisablesEdits = true;
    parms.checked = true;
    TDialog dialog(nullptr, parms, 6);
    auto* edit1 = Child<QLineEdit>(&dialog, "Edit1");
    auto* edit2 = Child<QLineEdit>(&dialog, "Edit2");
    EXPECT_FALSE(edit1->isEnabled());
    EXPECT_FALSE(edit2->isEnabled());
    Child<QCheckBox>(&dialog, "CheckBox")->click();
    EXPECT_TRUE(edit1->isEnabled());
    EXPECT_TRUE(edit2->isEnabled());
}

TEST(PromptDialog, APasswordIsHiddenAndReturnedExactlyAsTyped) {
    DialogParms parms;
    parms.firstTextIsPassword = true;
    GuiTest::WhenModal([](QWidget* dialog) {
        auto* edit = Child<QLineEdit>(dialog, "Edit1");
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, " secret ");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(DialogForm::RunDialog(nullptr, 0, parms).firstText, " secret ");
}

TEST(PromptDialog, BrowseButtonsPickAFileOrAFolderStartingAtTheFieldsPath) {
    TestSupport::TempDir temp;
    TestSupport::WriteFile(temp.File("line.csv"), "x");
    GuiTest::ScriptedFilePicker picker;
    picker.Answer({"/chosen/file.p190"});
    picker.Answer({"/chosen/folder"});

    DialogParms parms;
    parms.firstText = temp.File("line.csv");
    TDialog files(nullptr, parms, 1);
    Child<QPushButton>(&files, "OpenFileButton1")->click();
    EXPECT_EQ(Child<QLineEdit>(&files, "Edit1")->text(), "/chosen/file.p190");

    parms.browseFolders = true;
    parms.secondText = temp.Path().string();
    TDialog folders(nullptr, parms, 4);
    Child<QPushButton>(&folders, "OpenFileButton2")->click();
    EXPECT_EQ(Child<QLineEdit>(&folders, "Edit2")->text(), "/chosen/folder");

    ASSERT_EQ(picker.setups.size(), 2u);
    EXPECT_EQ(picker.setups[0].mode, FileDialogSetup::Mode::OpenFile);
    EXPECT_EQ(picker.setups[0].folder, temp.Path().string());
    EXPECT_EQ(picker.setups[1].mode, FileDialogSetup::Mode::Folder);
    EXPECT_EQ(picker.setups[1].title, "Select Directory");
    EXPECT_EQ(picker.setups[1].folder, temp.Path().string());
}

TEST(PromptDialog, ACancelledPickerLeavesTheFieldAlone) {
    GuiTest::ScriptedFilePicker picker;
    DialogParms parms;
    parms.firstText = "/kept";
    TDialog dialog(nullptr, parms, 1);
    Child<QPushButton>(&dialog, "OpenFileButton1")->click();
    EXPECT_EQ(Child<QLineEdit>(&dialog, "Edit1")->text(), "/kept");
}

} // namespace
