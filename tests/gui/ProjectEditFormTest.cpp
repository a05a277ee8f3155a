/*
 * Tests the project edit dialog and the project name check. A dialog is built either from a bare
 * name, which opens a new project with derived defaults, or from a whole project that is being
 * edited. The tests drive its controls by object name through clicks, typed keys and Tab presses,
 * then read the result back with GetProject into a fully filled project, so any field changed by
 * mistake shows up in the comparison. Message boxes and file pickers are scripted through fixture
 * members that give set answers and record each request. This lets the tests check the OK
 * validation, the folder paths that follow the project folder, enable states, layout on a small
 * screen, focus order and Cancel during a connection test.
 */
#include "gui/ProjectEditForm.h"
#include "gui/LogViewForm.h"
#include "gui/ProjectNameCheck.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using App::KVNProject;
using Domain::UploadProcessParms;
using Gui::TProjectEditForm;
using GuiTest::Child;

// Every field the dialog edits, away from its default.
KVNProject FullProject() {
    KVNProject project;
    project.name = "North Sea 3";
    project.project_root_dir = "/data/north";
    project.ftp_connection.name = "kept connection name";
    project.ftp_connection.details = {0, 2, "ftp.example.com", 2121, "crew", " pass "};
    UploadProcessParms& p = project.process_parms;
    // All of these start ticked, so the switch test covers turning each one off.
    p.delete_intermediate = p.attempt_resume_on_disconnect = p.retry_failed_uploads = true;
    p.p2_run_upload = p.p2_run_zip = p.p2_run_line_list_upload = true;
    // This is the only process switch left off, so the switch test also covers turning a box on.
    p.p1_run_upload = false;
    p.p1_run_zip = p.p1_run_decimate = p.sps_run_upload = p.sps_run_zip = p.other_run_upload = true;
    p.p2_line_list_file_path = "/data/lists/lines.csv";
    // Shown as the text "7" in its line edit, and read back from that text.
    p.num_upload_failures_allowed = 7;
    // Not shown in the dialog: handed back as they came.
    p.auto_process = true;
    p.auto_process_time_secs = 120;
    return project;
}

// Each test assigns a new dialog to form, which destroys the one before it. As they are used here,
// boxes records each message box in shown and replies with what Answer set, and picker records
// each file dialog setup and returns the paths given to Answer.
class ProjectEditFormTest : public testing::Test {
protected:
    std::unique_ptr<TProjectEditForm> form;
    GuiTest::ScriptedMessageBoxes boxes;
    GuiTest::ScriptedFilePicker picker;

    // Looks a control up by its object name under the form; T defaults to QWidget for checks that
    // need only enabled, visible or geometry state.
    template <typename T = QWidget> T* Get(const char* name) const { return Child<T>(form.get(), name); }
    QString Text(const char* name) const { return Get<QLineEdit>(name)->text(); }
    // Selecting everything first makes the typed keys replace the old text, and the field receives
    // them as user input, so the handlers that follow typing also run.
    void Type(const char* name, const QString& text) const {
        auto* edit = Get<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    KVNProject Read() const {
        KVNProject project = FullProject(); // what GetProject does not set keeps these values
        form->GetProject(project);
        return project;
    }
};

TEST_F(ProjectEditFormTest, CaptionsAndTheNameHandedBack) {
    // The name-only constructor opens a New Project dialog whose title ends with the name.
    form = std::make_unique<TProjectEditForm>(nullptr, "North");
    EXPECT_EQ(form->windowTitle(), "New Project - North");
    EXPECT_EQ(Read().name, "North");
    KVNProject fresh;
    fresh.name = "North";
    // On a default project, the only fields besides the name that the form sets are those it fills
    // in; here that is the line list path, built from the folder default "/P2".
    form->GetProjectSettings(fresh);
    KVNProject expected;
    expected.name = "North";
    expected.process_parms.p2_line_list_file_path = "/P2/ostrel_line_list.csv"; // filled in by the form
    EXPECT_EQ(fresh, expected);

    form = std::make_unique<TProjectEditForm>(nullptr, FullProject());
    EXPECT_EQ(form->windowTitle(), "Edit Project - North Sea 3");
}

TEST_F(ProjectEditFormTest, EveryControlShowsItsFieldAndGivesItBack) {
    form = std::make_unique<TProjectEditForm>(nullptr, FullProject());
    form->show();
    GuiTest::Screenshot(form.get(), "project-edit-form");
    EXPECT_EQ(Text("ProjectFolder"), "/data/north");
    EXPECT_EQ(Text("P2LineListFilePath"), "/data/lists/lines.csv");
    EXPECT_EQ(Text("AutoProcessingNumUploadFailuresAllowed"), "7");
    EXPECT_TRUE(Get<QRadioButton>("FTPTypeBasicFTP")->isChecked());
    EXPECT_EQ(Text("FTPHost"), "ftp.example.com");
    // The resume switch is never shown, yet its value goes through.
    EXPECT_FALSE(Get("AttemptResumeUpload")->isVisible());
    // Every field round-trips unchanged, including the hidden resume switch and the fields the
    // dialog never shows.
    EXPECT_EQ(Read(), FullProject());
}

TEST_F(ProjectEditFormTest, EachSwitchMovesItsOwnFieldOnly) {
    const struct {
        const char* box;
        bool UploadProcessParms::*field;
    } switches[] = {
        {"DeleteIntermediateFiles", &UploadProcessParms::delete_intermediate},
        {"P2RunUpload", &UploadProcessParms::p2_run_upload},
        {"P2RunZip", &UploadProcessParms::p2_run_zip},
        {"P2RunLineListUpload", &UploadProcessParms::p2_run_line_list_upload},
        {"P1RunUpload", &UploadProcessParms::p1_run_upload},
        {"P1RunZip", &UploadProcessParms::p1_run_zip},
        {"P1RunDecimate", &UploadProcessParms::p1_run_decimate},
        {"SPSRunUpload", &UploadProcessParms::sps_run_upload},
        {"SPSRunZip", &UploadProcessParms::sps_run_zip},
        {"OtherRunUpload", &UploadProcessParms::other_run_upload},
        {"AutoProcessingRetryFailedUploads", &UploadProcessParms::retry_failed_uploads},
        {"AttemptResumeUpload", &UploadProcessParms::attempt_resume_on_disconnect},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.box);
        // A fresh dialog for each switch keeps earlier clicks from building up, so exactly one
        // field may differ from FullProject.
        form = std::make_unique<TProjectEditForm>(nullptr, FullProject());
        Get<QCheckBox>(s.box)->click();
        KVNProject expected = FullProject();
        // Flipping the field through its member pointer states that clicking the box inverts it
        // and touches nothing else.
        expected.process_parms.*s.field = !(expected.process_parms.*s.field);
        EXPECT_EQ(Read(), expected);
    }
}

TEST_F(ProjectEditFormTest, TheRetryLimitIsReadAsANumberOrZero) {
    form = std::make_unique<TProjectEditForm>(nullptr, FullProject());
    const struct {
        const char* text;
        int limit;
    } cases[] = {{" 5 ", 5}, {"4x", 0}, {"", 0}, {"12", 12}};
    for (const auto& c : cases) {
        Get<QLineEdit>("AutoProcessingNumUploadFailuresAllowed")->setText(c.text);
        EXPECT_EQ(Read().process_parms.num_upload_failures_allowed, c.limit) << c.text;
    }
}

TEST_F(ProjectEditFormTest, TheSwitchesEnableTheLineListAndRetryFields) {
    KVNProject project = FullProject();
    project.process_parms.p2_run_line_list_upload = false;
    project.process_parms.retry_failed_uploads = false;
    form = std::make_unique<TProjectEditForm>(nullptr, project);
    // The label, edit and browse button must share one enabled state; the label's state stands for
    // all three.
    const auto lineListEnabled = [&] {
        const bool label = Get("P2LineListFilePathLabel")->isEnabled();
        EXPECT_EQ(Get("P2LineListFilePath")->isEnabled(), label);
        EXPECT_EQ(Get("SelectP2LineListFileButton")->isEnabled(), label);
        return label;
    };
    const auto retryEnabled = [&] {
        const bool label = Get("AutoProcessingNumUploadFailuresAllowedLabel")->isEnabled();
        EXPECT_EQ(Get("AutoProcessingNumUploadFailuresAllowed")->isEnabled(), label);
        return label;
    };
    EXPECT_FALSE(lineListEnabled());
    EXPECT_FALSE(retryEnabled());
    // The format help stays available whatever the line list switch says.
    EXPECT_TRUE(Get("P2LineListFormatButton")->isEnabled());
    // The derived subfolder fields stay disabled, since they only follow the project folder.
    for (const char* folder :
         {"ProjectP2Folder", "ProjectP1Folder", "ProjectSPSFolder", "ProjectOtherFolder"})
        EXPECT_FALSE(Get(folder)->isEnabled()) << folder;

    Get<QCheckBox>("P2RunLineListUpload")->click();
    EXPECT_TRUE(lineListEnabled());
    EXPECT_FALSE(retryEnabled());
    Get<QCheckBox>("AutoProcessingRetryFailedUploads")->click();
    EXPECT_TRUE(retryEnabled());
    Get<QCheckBox>("P2RunLineListUpload")->click();
    EXPECT_FALSE(lineListEnabled());
    EXPECT_TRUE(Get("P2LineListFormatButton")->isEnabled());
}

TEST_F(ProjectEditFormTest, TheFilledInLineListPathFollowsTheFolderUntilTheUserSetsOne) {
    form = std::make_unique<TProjectEditForm>(nullptr, "North");
    // With no folder, the subfolders hang off an empty root, giving "/P2" and "/Other", and the
    // line list path follows "/P2".
    EXPECT_EQ(Text("ProjectP2Folder"), "/P2");
    EXPECT_EQ(Text("ProjectOtherFolder"), "/Other");
    EXPECT_EQ(Text("P2LineListFilePath"), "/P2/ostrel_line_list.csv");

    // Each keystroke updates the derived fields, so "/data/s1" gives "/data/s1/P2" and so on, and
    // the line list path becomes "/data/s1/P2/ostrel_line_list.csv".
    Type("ProjectFolder", "/data/s1");
    EXPECT_EQ(Text("ProjectP2Folder"), "/data/s1/P2");
    EXPECT_EQ(Text("ProjectP1Folder"), "/data/s1/P1");
    EXPECT_EQ(Text("ProjectSPSFolder"), "/data/s1/SPS");
    EXPECT_EQ(Text("ProjectOtherFolder"), "/data/s1/Other");
    EXPECT_EQ(Text("P2LineListFilePath"), "/data/s1/P2/ostrel_line_list.csv");

    // A path the user types stays through later changes of the folder and clicks on the switches.
    Get<QCheckBox>("P2RunLineListUpload")->click();
    // Once the user types a path, it counts as set and later folder changes and switch clicks
    // leave it as it is.
    Type("P2LineListFilePath", "/lists/mine.csv");
    Type("ProjectFolder", "/data/s2");
    Get<QCheckBox>("P2RunUpload")->click();
    EXPECT_EQ(Text("ProjectP2Folder"), "/data/s2/P2");
    EXPECT_EQ(Text("P2LineListFilePath"), "/lists/mine.csv");

    // So does one the user picks.
    form = std::make_unique<TProjectEditForm>(nullptr, "North");
    Get<QCheckBox>("P2RunLineListUpload")->click();
    picker.Answer({"/lists/picked.csv"});
    QTest::mouseClick(Get<QPushButton>("SelectP2LineListFileButton"), Qt::LeftButton);
    ASSERT_EQ(picker.setups.size(), 1u);
    EXPECT_EQ(picker.setups[0].title, "Select P2 Line List File");
    // The picker opens with the default line list file name already proposed.
    EXPECT_EQ(picker.setups[0].fileName, "ostrel_line_list.csv");
    Type("ProjectFolder", "/data/s3");
    EXPECT_EQ(Text("P2LineListFilePath"), "/lists/picked.csv");
}

TEST_F(ProjectEditFormTest, APathSetWhenTheDialogOpensIsNeverTouched) {
    // FullProject already holds a line list path, so neither the folder change nor the switch
    // click may rewrite it.
    form = std::make_unique<TProjectEditForm>(nullptr, FullProject());
    Type("ProjectFolder", "/elsewhere");
    Get<QCheckBox>("P2RunLineListUpload")->click();
    EXPECT_EQ(Text("P2LineListFilePath"), "/data/lists/lines.csv");
}

TEST_F(ProjectEditFormTest, ThePickedFolderReplacesTheFolderText) {
    // A real folder, so it can be compared with the folder the picker is opened at.
    const TestSupport::TempDir dir;
    KVNProject project = FullProject();
    project.project_root_dir = dir.Path().string();
    form = std::make_unique<TProjectEditForm>(nullptr, project);
    picker.Answer({"/data/picked"});
    QTest::mouseClick(Get<QPushButton>("SelectProjectFolderButton"), Qt::LeftButton);
    ASSERT_EQ(picker.setups.size(), 1u);
    EXPECT_EQ(picker.setups[0].mode, Gui::FileDialogSetup::Mode::Folder);
    EXPECT_EQ(picker.setups[0].title, "Select Project Folder");
    EXPECT_EQ(picker.setups[0].folder, dir.Path().string());
    EXPECT_EQ(Text("ProjectFolder"), "/data/picked");
    // The derived subfolders follow a picked folder just as they follow a typed one.
    EXPECT_EQ(Text("ProjectSPSFolder"), "/data/picked/SPS");
}

TEST_F(ProjectEditFormTest, OkWithAMissingFolderAsksAndNoKeepsTheDialogOpen) {
    const TestSupport::TempDir dir;
    // A path inside the temporary folder that is never created, so the existence check fails.
    const std::string missing = dir.File("not there");
    KVNProject project = FullProject();
    project.project_root_dir = missing;
    form = std::make_unique<TProjectEditForm>(nullptr, project);
    form->show();
    // The next box is answered No: the dialog stays open, is not accepted and holds the project as
    // loaded.
    boxes.Answer(Gui::IDNO);
    QTest::mouseClick(Get<QPushButton>("OKBtn"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "The given project path does not exist, are you sure you wish to continue?\n\n" + missing);
    EXPECT_EQ(boxes.shown[0].kind, Gui::MessageKind::Warning);
    EXPECT_EQ(boxes.shown[0].buttons, Gui::MB_YESNO);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Accepted());
    EXPECT_EQ(Read(), project);

    boxes.Answer(Gui::IDYES);
    QTest::mouseClick(Get<QPushButton>("OKBtn"), Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Accepted());

    // An existing folder, or none at all, is taken without a question; Cancel never asks.
    for (const std::string& folder : {dir.Path().string(), std::string()}) {
        project.project_root_dir = folder;
        form = std::make_unique<TProjectEditForm>(nullptr, project);
        form->show();
        QTest::mouseClick(Get<QPushButton>("OKBtn"), Qt::LeftButton);
        EXPECT_TRUE(form->Accepted());
    }
    project.project_root_dir = missing;
    form = std::make_unique<TProjectEditForm>(nullptr, project);
    form->show();
    QTest::mouseClick(Get<QPushButton>("CancelBtn"), Qt::LeftButton);
    EXPECT_FALSE(form->Accepted());
    // The two boxes are the ones from the two OK clicks on the missing folder; Cancel added none.
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// OK with a port outside 1 to 65535 keeps the dialog open and says why; nothing is handed back as accepted.
TEST_F(ProjectEditFormTest, OkWithAPortOutsideItsRangeKeepsTheDialogOpen) {
    KVNProject project = FullProject();
    // An empty folder skips the existence question, so the only box can be the port message.
    project.project_root_dir.clear();
    form = std::make_unique<TProjectEditForm>(nullptr, project);
    form->show();
    // 70000 is above 65535, so OK refuses it.
    Type("FTPPort", "70000");
    QTest::mouseClick(Get<QPushButton>("OKBtn"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The port must be a number from 1 to 65535.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->Accepted());
    Type("FTPPort", "2121");
    QTest::mouseClick(Get<QPushButton>("OKBtn"), Qt::LeftButton);
    EXPECT_TRUE(form->Accepted());
    EXPECT_EQ(Read().ftp_connection.details.port, 2121);
}

// On an 800x600 screen (the offscreen platform's) the whole dialog, frame included, is on the screen; OK and
// Cancel are in view, and every field can be scrolled to.
TEST_F(ProjectEditFormTest, TheDialogFitsAnEightHundredBySixHundredScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The test only means something when the available height is 600 or less.
    if (area.height() > 600)
        GTEST_SKIP() << "needs a screen of 800x600 at most, as the widget tests have";
    form = std::make_unique<TProjectEditForm>(nullptr, FullProject());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(form->frameGeometry()))
        << "frame " << form->frameGeometry().width() << "x" << form->frameGeometry().height();
    // Taller than the screen would have it, it takes the whole height rather than scrolling more than it
    // must.
    EXPECT_EQ(form->frameGeometry().height(), area.height());
    const QRect inside = form->rect();
    // A control is in view when it is visible and its whole rectangle, mapped into the dialog,
    // lies inside the dialog.
    const auto inView = [&](const QWidget* widget) {
        return widget->isVisible() &&
               inside.contains(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()));
    };
    EXPECT_TRUE(inView(Get<QPushButton>("OKBtn")));
    EXPECT_TRUE(inView(Get<QPushButton>("CancelBtn")));
    auto* scroller = Get<QScrollArea>("GroupsScrollArea");
    ASSERT_NE(scroller, nullptr);
    for (const char* name : {"ProjectFolder", "FTPUser", "FTPPwd", "TestButton", "ClearButton"}) {
        QWidget* field = Get(name);
        // Scrolling to each field must bring all of it into the viewport, so nothing is left out
        // of reach.
        scroller->ensureWidgetVisible(field);
        const QRect shown = scroller->viewport()->rect();
        EXPECT_TRUE(shown.contains(QRect(field->mapTo(scroller->viewport(), QPoint(0, 0)), field->size())))
            << name;
    }
    GuiTest::Screenshot(form.get(), "project-edit-form-800x600");
}

TEST_F(ProjectEditFormTest, FormatShowsTheLineListHelpInAViewerOverTheDialog) {
    form = std::make_unique<TProjectEditForm>(nullptr, "North");
    form->show();
    QTest::mouseClick(Get<QPushButton>("P2LineListFormatButton"), Qt::LeftButton);
    Gui::TLogView* viewer = nullptr;
    // The viewer is found among the visible top-level windows by its title; a wrong cast leaves it
    // null and fails the assertion.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == "Ostrel Line List Format")
            viewer = dynamic_cast<Gui::TLogView*>(window);
    ASSERT_NE(viewer, nullptr);
    // Parented to the dialog, so it opens over it.
    EXPECT_EQ(viewer->parentWidget(), form.get());
    EXPECT_EQ(viewer->height(), 500);
    const std::string text = viewer->GetText();
    // Checks the help text's exact length, its opening line, which begins with a line break, and
    // one sample row.
    EXPECT_EQ(text.size(), 341u);
    EXPECT_EQ(text.substr(0, 68), "\nThe file should contain lines with either 3 or 5 fields as follows:");
    EXPECT_NE(text.find("ABC2002P002, 2000, 1900, 1990, 1910"), std::string::npos);
    GuiTest::Screenshot(viewer, "project-line-list-format");
    viewer->close();
}

} // namespace

namespace {

TEST(ProjectNameCheck, NamesThatWouldLeaveTheProjectsFolderAreRefusedWithTheReason) {
    const struct {
        std::string name;
        std::string problem;
    } cases[] = {
        {"North Sea 3", ""},
        {"Ærø-2026 (v2)", ""},
        {"...", ""}, // only "." and ".." step out of a folder
        {"", "Please enter a project name."},
        {".", "\".\" cannot be used as a project name."},
        {"..", "\"..\" cannot be used as a project name."},
        {"../escape", "A project name cannot contain \"/\" or \"\\\"."},
        {"a/b", "A project name cannot contain \"/\" or \"\\\"."},
        {"a\\b", "A project name cannot contain \"/\" or \"\\\"."},
        {"tab\there", "A project name cannot contain control characters such as tabs or line breaks."},
        {"line\nbreak", "A project name cannot contain control characters such as tabs or line breaks."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Gui::ProjectNameProblem(c.name), c.problem);
        // A new recorder for each case, so shown starts empty.
        GuiTest::ScriptedMessageBoxes boxes;
        // CheckProjectName returns true only when ProjectNameProblem finds nothing; otherwise it
        // shows that same text as a single warning.
        EXPECT_EQ(Gui::CheckProjectName(c.name), c.problem.empty());
        if (c.problem.empty()) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.problem);
            EXPECT_EQ(boxes.shown[0].kind, Gui::MessageKind::Warning);
        }
    }
}

// Keys as a person presses them: through the window, to whatever has the focus.
void Press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sending the key to the window handle lets Qt deliver it to the focused widget, as a real key
    // press would, instead of to a chosen control.
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

// One key press for each character, sent to whatever has the focus.
void TypeInto(QWidget* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

// "(none)" stands for no widget having the focus, so a lost focus shows up in the compared
// sequences.
std::string FocusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "(none)";
}

// The New Project dialog opens in its first field: a folder typed at once lands there.
TEST_F(ProjectEditFormTest, TextTypedAtOnceGoesIntoTheProjectFolder) {
    form = std::make_unique<TProjectEditForm>(nullptr, "North");
    form->show();
    // Focus is only given once the window is active, so the check waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    EXPECT_EQ(FocusName(), "ProjectFolder");
    TypeInto(form.get(), "/data/north");
    EXPECT_EQ(Text("ProjectFolder"), "/data/north");
    EXPECT_EQ(Text("ProjectP2Folder"), "/data/north/P2");
    GuiTest::Screenshot(form.get(), "project-edit-form-first-field");
}

// Tab goes through every field that takes input once, in the order they stand (top to bottom, left to right
// within a row), then OK and Cancel, and round again; Shift+Tab goes back the same way. The field reached is
// scrolled into view on a small screen.
TEST_F(ProjectEditFormTest, TabGoesThroughTheFieldsInTheOrderTheyStand) {
    // FullProject ticks the line list and retry switches, so their dependent fields are enabled
    // and part of the Tab chain.
    form =
        std::make_unique<TProjectEditForm>(nullptr, FullProject()); // line list and retries ticked: enabled
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const std::vector<std::string> expected = {"ProjectFolder",
                                               "SelectProjectFolderButton",
                                               "DeleteIntermediateFiles",
                                               "P2RunUpload",
                                               "P2RunZip",
                                               "P2RunLineListUpload",
                                               "P2LineListFilePath",
                                               "SelectP2LineListFileButton",
                                               "P2LineListFormatButton",
                                               "P1RunUpload",
                                               "P1RunZip",
                                               "P1RunDecimate",
                                               "SPSRunUpload",
                                               "SPSRunZip",
                                               "OtherRunUpload",
                                               "AutoProcessingRetryFailedUploads",
                                               "AutoProcessingNumUploadFailuresAllowed",
                                               "FTPTypeBasicFTP", // the ticked one of the two
                                               "FTPHost",
                                               "FTPPort",
                                               "FTPUser",
                                               "FTPPwd",
                                               "ShowFTPPwd",
                                               "TestButton",
                                               "ClearButton",
                                               "OKBtn",
                                               "CancelBtn"};
    auto* scroller = Get<QScrollArea>("GroupsScrollArea");
    const QWidget* groups = scroller->widget();
    // Where a control stands in the dialog's whole content, as if nothing were scrolled.
    const auto place = [&](const QWidget* control) {
        if (groups->isAncestorOf(control))
            return control->mapTo(groups, QPoint(0, 0));
        return control->mapTo(form.get(), QPoint(0, groups->height()));
    };
    std::vector<std::string> forward{FocusName()};
    QPoint last = place(QApplication::focusWidget());
    // Pressing Tab once per expected name goes through the list and lands back on the first field;
    // the order check skips that last press, since wrapping moves back up.
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        Press(form.get(), Qt::Key_Tab);
        const QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        forward.push_back(FocusName());
        if (i == expected.size())
            break;
        // Later in the reading order: on a lower row, or further right on the same one.
        const QPoint at = place(focus);
        // Half the control's height marks a row: a control 20 pixels high counts as on the same
        // row when within 10 pixels vertically.
        const int rowTolerance = focus->height() / 2;
        EXPECT_TRUE(at.y() > last.y() + rowTolerance ||
                    (std::abs(at.y() - last.y()) <= rowTolerance && at.x() > last.x()))
            << FocusName() << " stands before the field Tab came from";
        last = at;
        // Only controls inside the scroll area can be scrolled out of view, so only they are
        // checked against the viewport.
        if (groups->isAncestorOf(focus)) {
            const QRect shown(focus->mapTo(scroller->viewport(), QPoint(0, 0)), focus->size());
            EXPECT_TRUE(scroller->viewport()->rect().contains(shown)) << FocusName() << " is out of view";
        }
    }
    std::vector<std::string> cycle = expected;
    cycle.push_back(expected.front());
    EXPECT_EQ(forward, cycle);

    // From the first field, Shift+Tab must go through the same cycle in reverse: first Cancel,
    // then on back to the first field.
    std::vector<std::string> back{FocusName()};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Press(form.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        back.push_back(FocusName());
    }
    std::reverse(cycle.begin(), cycle.end());
    EXPECT_EQ(back, cycle);

    // The other protocol ticked with the mouse, which gives the button the focus too, or without the focus
    // moving (a click from code): Tab and Shift+Tab then pass through the ticked one alone.
    const auto tickAlone = [](QWidget* button) { static_cast<QRadioButton*>(button)->click(); };
    const auto click = [](QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); };
    const struct {
        const char* ticked;
        std::function<void(QWidget*)> tick;
    } changes[] = {{"FTPTypeSFTP", tickAlone}, {"FTPTypeBasicFTP", tickAlone}, {"FTPTypeSFTP", click}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.ticked);
        // Focus starts on the host field, so ticking from code leaves it there.
        Get("FTPHost")->setFocus();
        change.tick(Get(change.ticked));
        ASSERT_TRUE(Get<QRadioButton>(change.ticked)->isChecked());
        // A mouse click moves the focus to the button, so it is put back on the host field before
        // stepping.
        Get("FTPHost")->setFocus();
        std::vector<std::string> around{FocusName()};
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Backtab, Qt::ShiftModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier},
              std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Tab, Qt::NoModifier}}) {
            Press(form.get(), key, modifiers);
            around.push_back(FocusName());
        }
        // Back from host reaches the ticked protocol, then the retry limit; forward returns
        // through the ticked one to host, so the unticked protocol is never in the chain.
        EXPECT_EQ(around, (std::vector<std::string>{"FTPHost", change.ticked,
                                                    "AutoProcessingNumUploadFailuresAllowed", change.ticked,
                                                    "FTPHost"}));
    }
}

// A connection test against a server that never answers does not hold the dialog: Cancel closes it at
// once and the test ends with it, without a box coming afterwards.
TEST_F(ProjectEditFormTest, CancelClosesTheDialogWhileAConnectionTestRuns) {
    const TestSupport::SilentListener silent;
    KVNProject project = FullProject();
    // The server address points at the local listener, which accepts but never replies, so the
    // connection test cannot finish on its own.
    project.ftp_connection.details = {0, 2, "127.0.0.1", silent.Port(), "u", "p"};
    form = std::make_unique<TProjectEditForm>(nullptr, project);
    form->show();
    QTest::mouseClick(Get<QPushButton>("TestButton"), Qt::LeftButton);
    // After 200 ms the test is under way and its status label shows text.
    QTest::qWait(200);
    EXPECT_FALSE(Get<QLabel>("TestStatusLabel")->text().isEmpty());
    GuiTest::Screenshot(form.get(), "project-edit-form-testing");
    const auto started = std::chrono::steady_clock::now();
    QTest::mouseClick(Get<QPushButton>("CancelBtn"), Qt::LeftButton);
    // A wide bound: Cancel must only not wait for the connection to give up.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)); // not a speed test
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Accepted());
    // Closing during the test still puts the Test button and the cursor back as they were.
    EXPECT_TRUE(Get<QPushButton>("TestButton")->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Waiting a little longer gives a late test result the chance to raise a box, which must not
    // happen.
    QTest::qWait(100);
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
