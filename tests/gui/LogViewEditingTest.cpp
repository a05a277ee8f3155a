#include "gui/LogForm.h"
#include "gui/LogViewForm.h"
#include "gui/LogViewFrame.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Which views take edits: a read-only view (the log window, the update dialog's text, a text shown from the
// project dialog) offers none and no key changes it; an editable view takes none while a filter is on and
// says so, so what Save writes and what the view shows without the filter is never less than was edited.
namespace {

using namespace Gui;
using GuiTest::Child;
using Lines = std::vector<std::string>;

// The actions of a menu that would change the text, visible or enabled.
Lines EditingItemsOffered(const QMenu& menu) {
    Lines offered;
    for (const QAction* action : menu.actions()) {
        const std::string name = action->objectName().toStdString();
        const bool edits = name.find("Replace") != std::string::npos ||
                           name.find("Paste") != std::string::npos || name.find("Cut") != std::string::npos ||
                           name.find("Delete") != std::string::npos;
        if (edits && action->isVisible() && action->isEnabled())
            offered.push_back(name);
    }
    return offered;
}

// The keys that would change a text that takes edits: typing, Return, Tab, Delete, Backspace, cutting,
// pasting, undoing and the style keys, each on a selection.
void PressEditingKeys(QPlainTextEdit* edit) {
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_X, Qt::NoModifier},         {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Tab, Qt::NoModifier},       {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_V, Qt::ControlModifier},    {Qt::Key_Insert, Qt::ShiftModifier},
        {Qt::Key_Z, Qt::ControlModifier},    {Qt::Key_B, Qt::ControlModifier},
        {Qt::Key_U, Qt::ControlModifier},
    };
    for (const auto& [key, modifiers] : keys) {
        QTextCursor cursor(edit->document());
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        QTest::keyClick(edit, key, modifiers);
    }
}

bool AnyStyled(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QTextCharFormat format = run.fragment().charFormat();
            if (format.fontWeight() >= QFont::Bold || format.fontUnderline())
                return true;
        }
    return false;
}

// Neither the menu, the replace dialog, the paste item (were it reached) nor a key changes the view's text.
void ExpectNoEditing(TextViewCore& core, QMenu& menu, const std::string& host) {
    SCOPED_TRACE(host);
    QPlainTextEdit* edit = core.Edit();
    ASSERT_TRUE(edit->isVisible());
    core.Flush();
    const QString text = edit->toPlainText();
    ASSERT_FALSE(text.isEmpty());
    // Lines appended (or kept by a filter) count as a change; the keys must add none.
    const bool modified = core.IsModified();
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(core.TakesEdits());
    EXPECT_EQ(EditingItemsOffered(menu), Lines{});

    GuiTest::ScriptedMessageBoxes boxes;
    core.ShowReplace(); // as if it had been left open
    FindReplaceDialog* dialog = core.Dialog();
    auto* replaceAll = Child<QPushButton>(dialog, "ReplaceAllButton");
    EXPECT_FALSE(replaceAll->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "ReplaceButton")->isEnabled());
    Child<QLineEdit>(dialog, "FindText")->setText("line");
    Child<QLineEdit>(dialog, "ReplaceText")->setText("LINE");
    QTest::mouseClick(replaceAll, Qt::LeftButton);
    EXPECT_EQ(core.ReplaceAll("line", "LINE", false, false), 0);
    EXPECT_TRUE(boxes.shown.empty()) << "no count of replacements that were not made";
    dialog->hide();

    if (QAction* paste = Child<QAction>(&menu, "PopupMenuPaste"))
        paste->trigger();
    PressEditingKeys(edit);
    EXPECT_EQ(edit->toPlainText(), text);
    EXPECT_EQ(core.IsModified(), modified);
    EXPECT_FALSE(AnyStyled(*edit->document()));
}

TEST(LogViewEditing, ReadOnlyViewsOfferNoEditing) {
    const Lines lines = GuiTest::NumberedLines(40);

    TestSupport::TempDir folder;
    TLogForm logWindow(nullptr, nullptr, folder.File("Korvane.ini"));
    logWindow.Initialise();
    for (const std::string& line : lines)
        logWindow.GetLogger()->Info(line);
    logWindow.show();
    TLogViewFrame& log = *logWindow.GetLogView();
    ExpectNoEditing(log.Core(), *Child<QMenu>(&log, "PopupMenu"), "log window");
    log.Filter("line 1", false);
    ExpectNoEditing(log.Core(), *Child<QMenu>(&log, "PopupMenu"), "log window, filtered");
    log.RemoveFilter();
    ExpectNoEditing(log.Core(), *Child<QMenu>(&log, "PopupMenu"), "log window, filter removed");

    GuiTest::FrameWindow whatsNew;
    whatsNew.SetLines(lines);
    whatsNew.window->show();
    ExpectNoEditing(whatsNew.frame->Core(), *Child<QMenu>(whatsNew.frame, "PopupMenu"), "update text");

    QPointer<TLogView> viewer = TLogView::ShowLines(nullptr, "Line List Format", lines);
    ASSERT_TRUE(viewer);
    ExpectNoEditing(viewer->Core(), *Child<QMenu>(viewer, "PopupMenu"), "text viewer");
    viewer->Core().Filter("line", false);
    ExpectNoEditing(viewer->Core(), *Child<QMenu>(viewer, "PopupMenu"), "text viewer, filtered");
    viewer->close();
}

// An editable view: the frame with its own file, or the viewer with a file name. Save is the frame's Save
// and the viewer's SaveFile.
struct EditableHost {
    std::string name;
    std::function<std::unique_ptr<QWidget>(const std::string& file, TextViewCore*& core, QMenu*& menu)> make;
    std::function<bool(QWidget&)> save;
};

std::vector<EditableHost> EditableHosts() {
    return {
        {"frame",
         [](const std::string& file, TextViewCore*& core, QMenu*& menu) {
             auto window = std::make_unique<QWidget>();
             auto* panel = new QWidget(window.get());
             (new QVBoxLayout(window.get()))->addWidget(panel);
             auto* frame = new TLogViewFrame(window.get(), panel, file, "Notes");
             frame->setObjectName("Frame");
             frame->SetEditable(true);
             core = &frame->Core();
             menu = Child<QMenu>(frame, "PopupMenu");
             return window;
         },
         [](QWidget& window) { return Child<TLogViewFrame>(&window, "Frame")->Save(); }},
        {"viewer",
         [](const std::string& file, TextViewCore*& core, QMenu*& menu) {
             auto viewer = std::make_unique<TLogView>(nullptr);
             viewer->SetFileName(file);
             core = &viewer->Core();
             menu = Child<QMenu>(viewer.get(), "PopupMenu");
             return std::unique_ptr<QWidget>(std::move(viewer));
         },
         [](QWidget& window) { return static_cast<TLogView&>(window).SaveFile(); }},
    };
}

// A replacement made before the filter is kept through the filter and Save; while the filter is on nothing
// is replaced, pasted or typed, and the status bar says how to edit; without the filter Replace All works
// again and Save writes it.
TEST(LogViewEditing, AnEditableViewTakesNoEditsWhileFilteredAndSaveKeepsEveryEdit) {
    for (const EditableHost& host : EditableHosts()) {
        SCOPED_TRACE(host.name);
        TestSupport::TempDir folder;
        const std::string file = folder.File("notes.txt");
        TextViewCore* core = nullptr;
        QMenu* menu = nullptr;
        const std::unique_ptr<QWidget> window = host.make(file, core, menu);
        window->resize(600, 300);
        window->show();
        GuiTest::ScriptedMessageBoxes boxes;
        core->SetText("alpha one\nbeta two\nalpha three\ngamma");
        FindReplaceDialog* dialog = core->Dialog();
        const auto replaceAll = [&](const char* find, const char* replacement) {
            core->ShowReplace();
            Child<QLineEdit>(dialog, "FindText")->setText(find);
            Child<QLineEdit>(dialog, "ReplaceText")->setText(replacement);
            QTest::mouseClick(Child<QPushButton>(dialog, "ReplaceAllButton"), Qt::LeftButton);
        };
        EXPECT_EQ(EditingItemsOffered(*menu), (Lines{"PopupMenuReplace", "PopupMenuPaste"}));
        replaceAll("gamma", "GAMMA");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "1 replacement made throughout document");

        core->Filter("alpha", false);
        QApplication::processEvents();
        EXPECT_EQ(core->Text(), "alpha one\nalpha three");
        const auto* label = Child<QLabel>(window.get(), "FilterStatus");
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), "Filter \"alpha\": 2 of 4 lines shown; remove the filter to edit");
        EXPECT_EQ(EditingItemsOffered(*menu), Lines{});
        replaceAll("alpha", "ALPHA");
        EXPECT_FALSE(Child<QPushButton>(dialog, "ReplaceAllButton")->isEnabled());
        EXPECT_EQ(core->ReplaceAll("alpha", "ALPHA", false, false), 0);
        EXPECT_EQ(boxes.shown.size(), 1u) << "no count of replacements that were not made";
        PressEditingKeys(core->Edit());
        EXPECT_EQ(core->Text(), "alpha one\nalpha three");

        ASSERT_TRUE(host.save(*window));
        EXPECT_EQ(TestSupport::ReadFile(file), "alpha one\nbeta two\nalpha three\nGAMMA\n");
        EXPECT_FALSE(core->IsModified());

        core->RemoveFilter();
        EXPECT_FALSE(label->isVisible());
        EXPECT_EQ(core->Text(), "alpha one\nbeta two\nalpha three\nGAMMA");
        EXPECT_TRUE(core->TakesEdits());
        EXPECT_EQ(EditingItemsOffered(*menu), (Lines{"PopupMenuReplace", "PopupMenuPaste"}));
        core->Edit()->setTextCursor(QTextCursor(core->Edit()->document())); // no selection
        replaceAll("alpha", "ALPHA");
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text, "2 replacements made throughout document");
        EXPECT_TRUE(core->IsModified());
        ASSERT_TRUE(host.save(*window));
        EXPECT_EQ(TestSupport::ReadFile(file), "ALPHA one\nbeta two\nALPHA three\nGAMMA\n");
        dialog->hide();
    }
}

} // namespace
