/*
 * Tests the file-dialog layer: filter text turned into Qt name filters, the folder and file name a
 * dialog starts with, the one-call pickers on FileDialogParms, and the real Qt dialog. The folder
 * tests share a fixture that builds two folders and one file in a temporary directory before each
 * test. The picker tests install a ScriptedFilePicker, which records each setup it is given and
 * answers from a queue. The Qt dialog tests instead register a WhenModal action first, then call
 * PickFiles, which waits in the dialog until that action ends it.
 */
#include "gui/FileDialogs.h"
#include "gui/FileDialogParms.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Gui;

TEST(FileDialogs, FilterTextsBecomeQtNameFilters) {
    struct Case {
        std::string filter;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"All files|*.*|", {"All files (*)"}},
        {"P1 files|*p1*|Zip files|*.zip|", {"P1 files (*p1*)", "Zip files (*.zip)"}},
        {"SPS files|*.s;*.s\?\?;*.r;*.r\?\?|", {"SPS files (*.s *.s\?\? *.r *.r\?\?)"}},
        {"Graphics files|*.dxf;*.shp;|", {"Graphics files (*.dxf *.shp)"}},
        {"Report configuration files|*.rep", {"Report configuration files (*.rep)"}},
        {"Nothing|", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToQtNameFilters(c.filter), c.expected) << c.filter;
}

// Each test starts with folders named survey and other, and survey holds line1.p190; file keeps
// that file's full path.
class FileDialogsFolders : public ::testing::Test {
protected:
    TestSupport::TempDir temp;
    std::string survey, other, file;

    // The folders are made before the file is written into survey.
    void SetUp() override {
        survey = temp.File("survey");
        other = temp.File("other");
        std::filesystem::create_directories(survey);
        std::filesystem::create_directories(other);
        file = survey + "/line1.p190";
        TestSupport::WriteFile(file, "H0100");
    }
};

// The cases set an order of choice: the path's own folder if the path is an existing folder or
// names a file in an existing folder, then the default folder if it exists, then "". A path with a
// wildcard counts as empty. A default with a wildcard, or one that does not exist (the "none"
// case), gives "".
TEST_F(FileDialogsFolders, TheStartingFolderFollowsThePathThenTheDefault) {
    struct Case {
        std::string path;
        std::string defaultFolder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {file, other, survey},                                   // an existing file: its folder
        {survey, other, survey},                                 // an existing folder: itself
        {survey + "/missing.p190", other, survey},               // a missing file in an existing folder
        {temp.File("gone/missing.p190"), other, other},          // the folder is missing too: the default
        {temp.File("gone/missing.p190"), temp.File("none"), ""}, // and no default either
        {survey + "/*.p190", other, other},                      // a wildcard counts as no path
        {"", other, other},                                      //
        {"", other + "/?", ""},                                  // nor does a default with one
        {"  " + file + "  ", "", survey},                        // blanks around are trimmed
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveDialogFolder(c.path, c.defaultFolder), c.expected) << "'" << c.path << "'";
}

// The name is the path's last part unless the path is an existing folder. The folder follows the
// same order as the open dialogs, so "gone/new.txt" keeps "new.txt" but falls back to other.
TEST_F(FileDialogsFolders, ASaveStartsWithTheNameAndTheBestFolder) {
    struct Case {
        std::string path;
        std::string defaultFolder;
        SaveLocation expected;
    };
    const std::vector<Case> cases = {
        {survey, other, {"", survey}},
        {survey + "/new.txt", other, {"new.txt", survey}},
        {temp.File("gone/new.txt"), other, {"new.txt", other}},
        {temp.File("gone/new.txt"), "", {"new.txt", ""}},
        {"", other, {"", other}},
        {"", "", {"", ""}},
    };
    for (const Case& c : cases) {
        const SaveLocation location = ResolveSaveLocation(c.path, c.defaultFolder);
        EXPECT_EQ(location.fileName, c.expected.fileName) << c.path;
        EXPECT_EQ(location.folder, c.expected.folder) << c.path;
    }
}

// A path written as "archive > member" starts in the archive's folder, not in the default survey.
TEST_F(FileDialogsFolders, AZipPathStartsInTheArchivesFolder) {
    const std::string archive = other + "/day1.zip";
    TestSupport::WriteFile(archive, "PK");
    FileDialogSetup setup;
    // A stale name is set first, which shows that InitOpenDialog clears the name rather than
    // leaving it.
    setup.fileName = "stale";
    InitOpenDialog(setup, archive + " > line1.p190", survey);
    EXPECT_EQ(setup.folder, other);
    EXPECT_EQ(setup.fileName, "");
}

// Four picks are made here: two SelectFile calls, one SelectFiles and one SelectFolder. setups
// therefore holds four entries in that order, and the asserts below read them by position.
TEST_F(FileDialogsFolders, OneCallPickersPrepareThePickerAndTakeItsAnswer) {
    GuiTest::ScriptedFilePicker picker;
    FileDialogParms parms;
    parms.Title = "Select P2 Line List File";
    parms.DefaultFolder = other;
    parms.Filter = "P1 files|*p1*|";
    parms.UseFileName = true;

    std::string path = file;
    // Nothing is queued yet, so the picker answers as cancelled, and the path passed in must stay
    // as it was.
    EXPECT_FALSE(parms.SelectFile(path)) << "cancelled";
    EXPECT_EQ(path, file);
    picker.Answer({"/chosen.p190"});
    EXPECT_TRUE(parms.SelectFile(path));
    EXPECT_EQ(path, "/chosen.p190");

    // The "kept" entry shows that the answer replaces the vector rather than adding to it.
    std::vector<std::string> files{"kept"};
    picker.Answer({"/b", "/a"});
    EXPECT_TRUE(parms.SelectFiles(files));
    EXPECT_EQ(files, (std::vector<std::string>{"/b", "/a"}));

    std::string folder;
    picker.Answer({survey});
    EXPECT_TRUE(parms.SelectFolder(folder));
    EXPECT_EQ(folder, survey);

    ASSERT_EQ(picker.setups.size(), 4u);
    const FileDialogSetup& single = picker.setups[0];
    EXPECT_EQ(single.mode, FileDialogSetup::Mode::OpenFile);
    EXPECT_EQ(single.title, "Select P2 Line List File");
    EXPECT_EQ(single.folder, survey);
    EXPECT_EQ(single.fileName, "line1.p190");
    EXPECT_EQ(single.filter, "P1 files|*p1*|");
    EXPECT_EQ(picker.setups[2].mode, FileDialogSetup::Mode::OpenFiles);
    EXPECT_EQ(picker.setups[2].folder, other);
    EXPECT_EQ(picker.setups[2].fileName, "");
    EXPECT_EQ(picker.setups[3].mode, FileDialogSetup::Mode::Folder);
    EXPECT_EQ(picker.setups[3].folder, other);
}

// The program's own picker is Qt's file dialog: it starts where the setup says, filters as converted, and
// returns what the user accepted.
TEST_F(FileDialogsFolders, TheQtPickerShowsTheSetupAndReturnsTheChoice) {
    // A second file, whose name differs only in case, shows that selecting line1.p190 returns that
    // file alone.
    TestSupport::WriteFile(survey + "/LINE2.P190", "H0100");
    FileDialogSetup setup;
    setup.mode = FileDialogSetup::Mode::OpenFiles;
    setup.title = "Select Files for Processing";
    setup.filter = "All files|*.*|P1 files|*p1*|";
    setup.folder = survey;
    QString title, directory;
    QStringList filters;
    // The action must be registered before PickFiles, because PickFiles waits in the dialog; the
    // action runs once the dialog is up.
    GuiTest::WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile("line1.p190");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const std::vector<std::string> chosen = PickFiles(setup);
    EXPECT_EQ(title, "Select Files for Processing");
    EXPECT_EQ(directory.toStdString(), survey);
    // "*.*" arrives as "*", as in the filter conversion test above.
    EXPECT_EQ(filters, (QStringList{"All files (*)", "P1 files (*p1*)"}));
    EXPECT_EQ(chosen, std::vector<std::string>{file});

    // A rejected dialog gives no paths.
    GuiTest::WhenModal([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
    EXPECT_TRUE(PickFiles(setup).empty());
}

// The detail view shows a file's whole modification date and time, as the view itself writes it, within
// the dialog's width.
TEST_F(FileDialogsFolders, TheDateModifiedColumnShowsTheWholeDate) {
    FileDialogSetup setup;
    setup.title = "Select file";
    setup.folder = survey;
    QString date;
    int needed = 0, width = 0, end = 0, viewportWidth = 0;
    GuiTest::WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        dialog->setViewMode(QFileDialog::Detail);
        // The detail view is found by its object name inside QFileDialog.
        auto* view = dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        // The file system model fills rows after the dialog opens, so the test waits for the
        // folder's rows and then for the date text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }));
        // Column 3 is the model's modification date column.
        const QModelIndex row = model->index(0, 3, view->rootIndex());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->data(row).toString().isEmpty(); }));
        date = model->data(row).toString();
        // The text and the item's margins on both sides.
        needed = view->fontMetrics().horizontalAdvance(date) + 6;
        // Returns true only when the column is wide enough for the date and ends inside the
        // viewport. Every try stores its numbers, so the checks after the dialog closes report the
        // last measurement.
        const auto measure = [&] {
            width = view->header()->sectionSize(3);
            end = view->header()->sectionViewportPosition(3) + width;
            viewportWidth = view->viewport()->width();
            return width >= needed && end <= viewportWidth;
        };
        // The wait's result is ignored, because the EXPECTs below report failure with the measured
        // width.
        QTest::qWaitFor(measure, 2000);
        GuiTest::Screenshot(dialog, "file-dialog-detail");
        // Rejecting ends the dialog, so PickFiles returns.
        dialog->reject();
    });
    PickFiles(setup);
    ASSERT_FALSE(date.isEmpty());
    EXPECT_GE(width, needed) << date.toStdString();
    EXPECT_LE(end, viewportWidth) << "the column lies inside the dialog, width " << width;
}

} // namespace
