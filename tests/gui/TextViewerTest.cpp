#include "gui/LogViewForm.h"
#include "gui/TextPrinting.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Gui;
using GuiTest::Child;
using Lines = std::vector<std::string>;
using TestSupport::ReadFile;
using TestSupport::RunCommand;
using TestSupport::ShellQuote;
using TestSupport::WriteFile;

const std::string FormatHelp =
    "\nThe file should contain lines with either 3 or 5 fields as follows:\n\nEITHER\nLinename, FGSP, "
    "LGSP\nOR\n"
    "Linename, FSP, LSP, FGSP, LGSP\n\nThe line name should match one of the P2 files in the project P2 "
    "folder.\n\n\nExamples:\n\n# Line name and FGSP,LGSP\nABC1001P001, 1990, 1910\n\n# Line name and "
    "FSP,LSP,FGSP,LGSP\nABC2002P002, 2000, 1900, 1990, 1910\n\n";

Lines ViewerLines(const TLogView& viewer) {
    return GuiTest::LinesOf(viewer.GetText());
}

TEST(TextViewer, ShowLinesOpensAReadOnlyViewerThatFreesItselfWhenClosed) {
    EXPECT_EQ(TLogView::ShowLines(nullptr, "Nothing", {}), nullptr);

    QPointer<TLogView> viewer = TLogView::ShowLines(nullptr, "Ostrel Line List Format", {FormatHelp});
    ASSERT_TRUE(viewer);
    viewer->resize(viewer->width(), 500);
    viewer->ScrollToTop();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "Ostrel Line List Format");
    auto* text = Child<QPlainTextEdit>(Child<QWidget>(viewer, "MainPanel"), "MainLog");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText().toStdString(), FormatHelp);
    EXPECT_FALSE(Child<QWidget>(viewer, "HeaderPanel")->isVisible());
    EXPECT_FALSE(Child<QWidget>(viewer, "FooterPanel")->isVisible());
    EXPECT_EQ(Child<QStatusBar>(viewer, "StatusBar")->currentMessage(), "Line: 1  Col: 1");
    auto* menu = Child<QMenu>(viewer, "PopupMenu");
    EXPECT_FALSE(Child<QAction>(menu, "PopupMenuPrevious")->isVisible());
    EXPECT_TRUE(Child<QAction>(menu, "PopupMenuFilter")->isVisible());
    GuiTest::ExpectMnemonics(*menu);
    QTest::qWait(50);
    GuiTest::Screenshot(viewer, "text-viewer");

    Child<QAction>(menu, "PopupMenuClose")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
}

TEST(TextViewer, CaretKeysMoveThroughALongReadOnlyText) {
    QPointer<TLogView> viewer = TLogView::ShowLines(nullptr, "Long", GuiTest::NumberedLines(5000));
    ASSERT_TRUE(viewer);
    GuiTest::ExpectCaretKeysMoveInAReadOnlyView(Child<QPlainTextEdit>(viewer, "MainLog"));
    viewer->close();
}

TEST(TextViewer, FindNextFromTheEndFindsFromTheTopOrSaysSo) {
    QPointer<TLogView> viewer = TLogView::ShowLines(nullptr, "Log", GuiTest::FindLog);
    ASSERT_TRUE(viewer);
    QTest::keyClick(Child<QPlainTextEdit>(viewer, "MainLog"), Qt::Key_End, Qt::ControlModifier);
    GuiTest::ExpectFindFromTheEnd(viewer->Core());
    viewer->close();
}

TEST(TextViewer, TheStatusBarSaysAFilterIsOnAndRemovingItKeepsThePlace) {
    QPointer<TLogView> viewer = TLogView::ShowLines(nullptr, "Log", {"text"});
    ASSERT_TRUE(viewer);
    GuiTest::ExpectTheFilterShownWhileOn(viewer->Core(), Child<QStatusBar>(viewer, "StatusBar"), true);
    GuiTest::ExpectThePlaceKeptWhenTheFilterGoes(viewer->Core());
    viewer->close();
}

// As the operator sees it: the filter said in the status bar, and a real information box for a text that is
// not in the viewer.
TEST(TextViewer, AFilterAndATextNotFoundAreSaid) {
    Lines lines;
    for (int i = 1; i <= 400; ++i)
        lines.push_back("ABC" + std::to_string(i) + "P001, 1990, 1910");
    QPointer<TLogView> viewer = TLogView::ShowLines(nullptr, "Ostrel Line List", lines);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    viewer->Core().Filter("ABC1", true);
    QCoreApplication::processEvents();
    const auto* label = Child<QLabel>(viewer, "FilterStatus");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), "Filter \"ABC1\" (case sensitive): 111 of 400 lines shown");
    EXPECT_TRUE(GuiTest::WholeInside(viewer, label));
    QTest::qWait(50);
    GuiTest::Screenshot(viewer, "text-viewer-filtered");
    viewer->Core().RemoveFilter();

    auto* text = Child<QPlainTextEdit>(viewer, "MainLog");
    QTest::keyClick(text, Qt::Key_F, Qt::ControlModifier);
    FindReplaceDialog* dialog = viewer->Core().Dialog();
    ASSERT_TRUE(dialog->isVisible());
    Child<QLineEdit>(dialog, "FindText")->setText("ABC9999");
    EXPECT_EQ(GuiTest::SaidInABox("text-viewer-not-found", [text] { QTest::keyClick(text, Qt::Key_F3); }),
              "Cannot find \"ABC9999\".");
    dialog->hide();
    viewer->close();
}

TEST(TextViewer, FindsAndFiltersWithTheSharedView) {
    TLogView viewer(nullptr);
    viewer.SetLines({"alpha", "beta", "alphabet"});
    viewer.Core().Filter("ALPHA", false);
    EXPECT_EQ(ViewerLines(viewer), (Lines{"alpha", "alphabet"}));
    EXPECT_TRUE(viewer.Core().Find("bet", {false, false, true}));
    viewer.Core().RemoveFilter();
    EXPECT_EQ(ViewerLines(viewer), (Lines{"alpha", "beta", "alphabet"}));
    viewer.Clear();
    EXPECT_TRUE(ViewerLines(viewer).empty());
}

class NumberedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            WriteFile(File(i), "header " + std::to_string(i) + "\nbody " + std::to_string(i) + "\n");
    }
    std::string File(int number) const { return folder.File("survey.0" + std::to_string(number) + ".log"); }

    TestSupport::TempDir folder;
};

TEST_F(NumberedFiles, PreviousAndNextWalkThroughTheNumberedFiles) {
    TLogView viewer(nullptr);
    viewer.SetNumberedFilesVisible(true);
    viewer.SetFileName(File(1));
    viewer.setWindowTitle(QString::fromStdString("View " + File(1)));
    auto* menu = Child<QMenu>(&viewer, "PopupMenu");
    Child<QAction>(menu, "PopupMenuNext")->trigger();
    EXPECT_EQ(viewer.GetFileName(), File(2));
    EXPECT_EQ(viewer.windowTitle().toStdString(), "View " + File(2));
    EXPECT_EQ(ViewerLines(viewer), (Lines{"header 2", "body 2"}));

    Child<QAction>(menu, "PopupMenuNext")->trigger(); // survey.03.log does not exist
    EXPECT_EQ(viewer.GetFileName(), File(2));

    viewer.SetHeaderVisible(true);
    Child<QAction>(menu, "PopupMenuPrevious")->trigger();
    Child<QAction>(menu, "PopupMenuPrevious")->trigger();
    EXPECT_EQ(viewer.GetFileName(), File(0));
    EXPECT_EQ(viewer.GetHeaderText(), "header 0");
    EXPECT_EQ(ViewerLines(viewer), Lines{"body 0"});
    // Below 0 the name stays and the same file is shown again.
    Child<QAction>(menu, "PopupMenuPrevious")->trigger();
    EXPECT_EQ(viewer.GetFileName(), File(0));
    EXPECT_EQ(ViewerLines(viewer), Lines{"body 0"});
}

TEST_F(NumberedFiles, OpenShowsTheFileUnderItsNameAndReportsAFailure) {
    GuiTest::ScriptedFilePicker picker;
    GuiTest::ScriptedMessageBoxes boxes;
    TLogView viewer(nullptr);
    viewer.SetFileName(File(1));
    viewer.SetHeaderVisible(true);
    picker.Answer({File(2)});
    viewer.Open();
    ASSERT_EQ(picker.setups.size(), 1u);
    EXPECT_EQ(picker.setups[0].folder, folder.Path().string());
    EXPECT_EQ(picker.setups[0].title, "Open File");
    EXPECT_EQ(viewer.windowTitle().toStdString(), File(2));
    EXPECT_EQ(viewer.GetHeaderText(), "header 2");
    EXPECT_EQ(ViewerLines(viewer), (Lines{"header 2", "body 2"}));
    EXPECT_EQ(viewer.GetFileName(), File(1)); // Open leaves the file name

    const std::string missing = folder.File("missing.log");
    picker.Answer({missing});
    viewer.Open();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Unable to open file:\n\n" + missing);
    EXPECT_EQ(ViewerLines(viewer), (Lines{"header 2", "body 2"}));
}

TEST(TextViewerSaveAs, TheChosenFilterGivesTheExtensionAndTheFormat) {
    struct Case {
        int filterIndex;
        std::string expectedName;
        bool rtf;
    };
    const std::vector<Case> cases = {
        {1, "notes.txt", false},
        {2, "notes.LOG", false},
        {3, "notes.rtf", true},
        {4, "notes.log", false}, // All files: the name as typed
    };
    for (const Case& c : cases) {
        TestSupport::TempDir folder;
        GuiTest::ScriptedFilePicker picker;
        TLogView viewer(nullptr);
        viewer.SetLines({"Line list", "Ärger, 1990, 1910"});
        picker.AnswerWithFilter({folder.File("notes.log")}, c.filterIndex);
        ASSERT_TRUE(viewer.SaveAs()) << c.expectedName;
        const std::string saved = folder.File(c.expectedName);
        EXPECT_EQ(viewer.GetFileName(), saved);
        EXPECT_EQ(viewer.windowTitle().toStdString(), saved);
        EXPECT_EQ(TestSupport::FolderNames(folder.Path()), Lines{c.expectedName});
        if (c.rtf) {
            const std::string html = RunCommand("unrtf --html " + ShellQuote(saved)).output;
            EXPECT_NE(html.find("Line list"), std::string::npos) << html;
            EXPECT_NE(html.find("&Auml;rger, 1990, 1910"), std::string::npos) << html;
        } else {
            EXPECT_EQ(ReadFile(saved), "Line list\n\xc3\x84rger, 1990, 1910\n");
        }
        EXPECT_FALSE(picker.setups[0].confirmOverwrite);
    }
}

TEST(TextViewerSaveAs, StartsAtTheFileAndAsksBeforeOverwriting) {
    TestSupport::TempDir folder;
    const std::string existing = folder.File("lines.LOG");
    WriteFile(existing, "old\n");
    GuiTest::ScriptedFilePicker picker;
    GuiTest::ScriptedMessageBoxes boxes;
    TLogView viewer(nullptr);
    viewer.SetFileName(folder.File("first.LOG"));
    viewer.SetLines({"new"});

    boxes.Answer(IDNO);
    picker.AnswerWithFilter({existing}, 2);
    EXPECT_FALSE(viewer.SaveAs());
    EXPECT_EQ(picker.setups[0].folder, folder.Path().string());
    EXPECT_EQ(picker.setups[0].fileName, "first.LOG");
    EXPECT_EQ(picker.setups[0].filterIndex, 2); // the filter of the name's extension
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, existing + "\n\nOverwrite existing file?");
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Warning);
    EXPECT_EQ(viewer.GetFileName(), folder.File("first.LOG"));
    EXPECT_EQ(ReadFile(existing), "old\n");

    boxes.Answer(IDYES);
    picker.AnswerWithFilter({existing}, 2);
    EXPECT_TRUE(viewer.SaveAs());
    EXPECT_EQ(ReadFile(existing), "new\n");
    EXPECT_EQ(viewer.GetFileName(), existing);
    viewer.ParseFilterExtensions();
    EXPECT_EQ(viewer.GetSaveExtensions(), (Lines{"txt", "LOG", "rtf"}));
}

TEST(TextViewerSaveAs, WhileFilteredWritesTheWholeFileAndStartsAtTheFileShown) {
    TestSupport::TempDir folder;
    std::filesystem::create_directory(folder.File("in"));
    std::filesystem::create_directory(folder.File("out"));
    const std::string opened = folder.File("in/survey.log");
    std::string original;
    Lines warnings;
    for (const std::string& line : GuiTest::NumberedLines(100'000)) {
        const bool warning = line.ends_with("7") && line.size() < 10;
        original += (warning ? line + " WARN: \xc3\x84rger" : line) + "\n";
        if (warning)
            warnings.push_back(line + " WARN: Ärger");
    }
    WriteFile(opened, original);
    GuiTest::ScriptedFilePicker picker;
    GuiTest::ScriptedMessageBoxes boxes;
    TLogView viewer(nullptr);
    viewer.SetFileName(folder.File("own.txt"));
    picker.Answer({opened});
    viewer.Open();
    viewer.Core().Filter("WARN", true);
    ASSERT_EQ(ViewerLines(viewer), warnings);

    const std::string saved = folder.File("out/copy.log");
    picker.AnswerWithFilter({saved}, 4); // All files: the name as typed
    ASSERT_TRUE(viewer.SaveAs());
    ASSERT_EQ(picker.setups.size(), 2u);
    EXPECT_EQ(picker.setups[1].folder, folder.File("in"));
    EXPECT_EQ(picker.setups[1].fileName, "survey.log");
    EXPECT_TRUE(ReadFile(saved) == original)
        << "the whole file, not the " << warnings.size() << " lines shown";
    // The viewer shows the saved file, whole once the filter goes.
    EXPECT_EQ(viewer.GetFileName(), saved);
    EXPECT_EQ(viewer.windowTitle().toStdString(), saved);
    EXPECT_EQ(ViewerLines(viewer), warnings);

    // A file that cannot be written leaves the viewer's name and caption.
    const std::string unwritable = folder.File("gone/copy.log");
    picker.AnswerWithFilter({unwritable}, 4);
    EXPECT_FALSE(viewer.SaveAs());
    EXPECT_EQ(picker.setups[2].folder, folder.File("out"));
    EXPECT_EQ(picker.setups[2].fileName, "copy.log");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("Unable to save file:\n\n    " + unwritable + "\n\n", 0), 0u);
    EXPECT_EQ(viewer.GetFileName(), saved);
    EXPECT_EQ(viewer.windowTitle().toStdString(), saved);
}

TEST(TextViewerSaveAs, AVisibleHeaderAndTheCaptionGoAboveTheSavedText) {
    TestSupport::TempDir folder;
    TLogView viewer(nullptr);
    viewer.setWindowTitle("Caption");
    viewer.SetHeaderVisible(true);
    viewer.SetHeaderText("H0100 header");
    viewer.SetLines({"text"});
    viewer.SetFileName(folder.File("out.txt"));
    EXPECT_TRUE(viewer.SaveFile());
    EXPECT_EQ(ReadFile(folder.File("out.txt")), "H0100 header\nCaption\ntext\n");
    EXPECT_EQ(ViewerLines(viewer), Lines{"text"});
}

TEST(TextViewer, PrintsOnThePageWithItsHeaderAndLeavesTheTextAsItWas) {
    TestSupport::TempDir folder;
    const std::string pdf = folder.File("viewer.pdf");
    SetPrintToFile(pdf);
    TLogView viewer(nullptr);
    viewer.SetHeaderVisible(true);
    viewer.SetHeaderText("H0100 SURVEY HEADER");
    viewer.SetFileName(folder.File("lines.txt"));
    viewer.SetLines({"ABC1001P001, 1990, 1910", "ABC2002P002, 2000, 1900, 1990, 1910"});
    viewer.Print();
    SetPrintToFile({});
    const std::string text = RunCommand("pdftotext " + ShellQuote(pdf) + " -").output;
    EXPECT_LT(text.find("H0100 SURVEY HEADER"), text.find("ABC1001P001, 1990, 1910")) << text;
    EXPECT_NE(text.find("ABC2002P002, 2000, 1900, 1990, 1910"), std::string::npos);
    EXPECT_EQ(ViewerLines(viewer), (Lines{"ABC1001P001, 1990, 1910", "ABC2002P002, 2000, 1900, 1990, 1910"}));
    EXPECT_EQ(viewer.GetHeaderText(), "H0100 SURVEY HEADER");
    // The text starts a tenth of the page from the left: 59.5 of 595 points on A4.
    const std::string box = RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " -").output;
    const auto at = box.find("xMin=\"");
    ASSERT_NE(at, std::string::npos) << box;
    const double xMin = std::stod(box.substr(at + 6));
    EXPECT_NEAR(xMin, 59.5, 3.0) << box.substr(at, 80);
}

class CountingObserver : public TLogViewObserver {
public:
    void OnLogViewClosed() override { ++closed; }
    int closed = 0;
};

TEST(TextViewer, ClosingAsksToSaveAModifiedTextAndTellsObservers) {
    GuiTest::ScriptedMessageBoxes boxes;
    CountingObserver observer;
    QPointer<TLogView> viewer = new TLogView(nullptr);
    viewer->AddObserver(&observer);
    viewer->SetAskToSave(true);
    viewer->SetFooterVisible(true);
    viewer->show();
    QTest::keyClicks(Child<QPlainTextEdit>(viewer, "MainLog"), "typed");

    boxes.Answer(IDCANCEL);
    EXPECT_FALSE(viewer->close());
    EXPECT_TRUE(viewer->isVisible());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Save changes?");
    EXPECT_EQ(boxes.shown[0].buttons, MB_YESNOCANCEL);
    EXPECT_EQ(observer.closed, 0);

    QTest::mouseClick(Child<QPushButton>(viewer, "ClearLogButton"), Qt::LeftButton);
    EXPECT_TRUE(ViewerLines(*viewer).empty());

    boxes.Answer(IDNO);
    EXPECT_TRUE(viewer->close());
    EXPECT_EQ(observer.closed, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer);
}

TEST(TextViewer, WithoutCloseFreesClosingOnlyHides) {
    CountingObserver observer;
    TLogView viewer(nullptr);
    viewer.SetCloseFrees(false);
    viewer.AddObserver(&observer);
    viewer.show();
    viewer.close();
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(observer.closed, 1);
}

} // namespace
