/*
 * Tests the file side of the log view frame: reading text files in either encoding and with any
 * line end, Open, Save, Save As with its file picker, rich-text saving and printing. Each test
 * builds a FrameWindow, scripts the file picker and message boxes with Answer before the call that
 * would show them, then calls the frame and checks both the file written and the lines still
 * shown. The picker's setups record each time it opened, so title, filter, folder and file name
 * can be checked afterwards. Outside tools read the results back through RunCommand: pdftotext and
 * pdfinfo for the printed PDF, and unrtf for the saved RTF.
 */
#include "gui/LogViewFrame.h"
#include "gui/TextFiles.h"
#include "gui/TextPrinting.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/TextViewTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <QPrinterInfo>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Gui;
using GuiTest::FrameWindow;
using Lines = std::vector<std::string>;
using TestSupport::ReadFile;
using TestSupport::RunCommand;
using TestSupport::ShellQuote;
using TestSupport::WriteFile;

// Prints into a PDF file for the lifetime of the object.
class PdfPrinter {
public:
    // Routes printing into path for as long as the object lives; copying is deleted so the setting
    // is made and undone by one object only.
    explicit PdfPrinter(std::string file) : path(std::move(file)) { SetPrintToFile(path); }
    ~PdfPrinter() { SetPrintToFile({}); }
    PdfPrinter(const PdfPrinter&) = delete;
    PdfPrinter& operator=(const PdfPrinter&) = delete;

    // The text of the PDF as poppler reads it.
    std::string Text() const { return RunCommand("pdftotext -layout " + ShellQuote(path) + " -").output; }

    // Kept const so Text and the existence check read the same file the constructor set up.
    const std::string path;
};

// Each case writes raw bytes and checks the text ReadTextFile gives. CR LF becomes LF and only one
// trailing line end is dropped, so a\n\nb\n\n keeps an empty last line. A missing file returns
// false with an error message. PlainTextBytes goes the other way: it writes UTF-8 and adds a final
// line end, but empty text gives no bytes at all.
TEST(TextFiles, ReadingTakesUtf8OrLatin1AndEveryLineEnd) {
    TestSupport::TempDir folder;
    struct Case {
        std::string bytes;
        std::string text;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"a\r\nb\r\n", "a\nb", "the log file's CR LF, one line end at the end dropped"},
        {"a\nb", "a\nb", "no line end at the end"},
        {"a\n\nb\n\n", "a\n\nb\n", "empty lines kept"},
        {"\xc3\x84rger \xe2\x82\xac\n", "Ärger €", "UTF-8"},
        {"\xc4rger \xb0\n", "Ärger °", "ISO 8859-1 of older log files"},
        {"", "", "empty"},
    };
    for (const Case& c : cases) {
        // The same path is rewritten for each case, so no case can read bytes a previous one left.
        const std::string path = folder.File("in.txt");
        WriteFile(path, c.bytes);
        QString text;
        QString error;
        ASSERT_TRUE(ReadTextFile(QString::fromStdString(path), text, error)) << c.why;
        EXPECT_EQ(text.toStdString(), c.text) << c.why;
    }
    QString text;
    QString error;
    EXPECT_FALSE(ReadTextFile(QString::fromStdString(folder.File("missing.txt")), text, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(PlainTextBytes("a\nÄ").toStdString(), "a\n\xc3\x84\n");
    EXPECT_TRUE(PlainTextBytes("").isEmpty());
}

// Save As must write the shown lines in UTF-8 with a line end after each, and Open must read them
// back after Clear. SetModified(false) comes first so that Open doesn't ask to save the cleared
// text and show a box no test answers.
TEST(LogViewFrameFiles, SaveAsWritesTheTextAndOpenReadsItBack) {
    TestSupport::TempDir folder;
    GuiTest::ScriptedFilePicker picker;
    FrameWindow view;
    view.SetLines({"10:00 : Korvane started.", "10:01 WARN: Ärger"});
    const std::string saved = folder.File("saved.log");
    picker.Answer({saved});
    EXPECT_TRUE(view.frame->SaveAs());
    EXPECT_EQ(ReadFile(saved), "10:00 : Korvane started.\n10:01 WARN: \xc3\x84rger\n");
    ASSERT_EQ(picker.setups.size(), 1u);
    EXPECT_EQ(picker.setups[0].title, "Save File");
    // The filter lists label and pattern pairs, each ended by a bar; index 1 preselects the first
    // pair, the text files.
    EXPECT_EQ(picker.setups[0].filter, "Text files|*.txt|Log files|*.log|All files|*.*|");
    EXPECT_EQ(picker.setups[0].filterIndex, 1);

    view.frame->Clear();
    view.frame->Core().SetModified(false);
    picker.Answer({saved});
    view.frame->Open();
    EXPECT_EQ(view.Lines(), (Lines{"10:00 : Korvane started.", "10:01 WARN: Ärger"}));
    EXPECT_EQ(picker.setups.back().title, "Open File");
}

// 5001 lines are opened from in/ and filtered down to one. Save As must still write every line
// byte for byte, keep the filter on, and open the picker at the folder and name of the file last
// opened.
TEST(LogViewFrameFiles, SaveAsWhileFilteredWritesTheWholeTextAndStartsAtTheFileOpened) {
    TestSupport::TempDir folder;
    std::filesystem::create_directory(folder.File("in"));
    std::filesystem::create_directory(folder.File("out"));
    const std::string opened = folder.File("in/survey.log");
    std::string original;
    for (const std::string& line : GuiTest::NumberedLines(5000))
        original += line + "\n";
    original += "10:01 WARN: \xc3\x84rger\n";
    WriteFile(opened, original);
    GuiTest::ScriptedFilePicker picker;
    FrameWindow view(folder.File("own.log"));
    picker.Answer({opened});
    view.frame->Open();
    view.frame->Filter("WARN", true);
    ASSERT_EQ(view.Lines(), Lines{"10:01 WARN: Ärger"});

    const std::string saved = folder.File("out/whole.log");
    picker.Answer({saved});
    EXPECT_TRUE(view.frame->SaveAs());
    ASSERT_EQ(picker.setups.size(), 2u);
    EXPECT_EQ(picker.setups[1].folder, folder.File("in"));
    EXPECT_EQ(picker.setups[1].fileName, "survey.log");
    EXPECT_EQ(ReadFile(saved), original);
    EXPECT_TRUE(view.frame->IsFiltered());
    EXPECT_EQ(view.Lines(), Lines{"10:01 WARN: Ärger"});

    // The next Save As starts at the file saved; Save still writes the frame's own file, the whole text.
    EXPECT_TRUE(view.frame->SaveAs());
    EXPECT_EQ(picker.setups[2].folder, folder.File("out"));
    EXPECT_EQ(picker.setups[2].fileName, "whole.log");
    // Save ignores the file chosen by Save As and writes own.log, the name the FrameWindow was
    // built with.
    EXPECT_TRUE(view.frame->Save());
    EXPECT_EQ(ReadFile(folder.File("own.log")), original);
}

// A failure must show an error box whose text starts with the action, then the path indented by
// four spaces and a blank line, then the system's reason; the view's lines stay as they were.
TEST(LogViewFrameFiles, OpenAndSaveFailuresShowTheErrorAndKeepTheText) {
    TestSupport::TempDir folder;
    GuiTest::ScriptedFilePicker picker;
    GuiTest::ScriptedMessageBoxes boxes;
    FrameWindow view;
    view.SetLines({"kept"});

    const std::string missing = folder.File("missing.txt");
    picker.Answer({missing});
    view.frame->Open();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].text.rfind("Unable to open file:\n\n    " + missing + "\n\n", 0), 0u)
        << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("No such file"), std::string::npos);
    EXPECT_EQ(view.Lines(), Lines{"kept"});

    const std::string unwritable = folder.File("no-such-folder/out.txt");
    picker.Answer({unwritable});
    EXPECT_FALSE(view.frame->SaveAs());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text.rfind("Unable to save file:\n\n    " + unwritable + "\n\n", 0), 0u)
        << boxes.shown[1].text;
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    EXPECT_EQ(view.Lines(), Lines{"kept"});

    // Cancelling the picker counts as saved.
    EXPECT_TRUE(view.frame->SaveAs());
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// Three frames cover Save: one with no file name, one whose file lies in a folder that doesn't
// exist, and one with a writable file name, after which the text must count as unmodified.
TEST(LogViewFrameFiles, SaveWritesTheFramesFileOrFallsBackToSaveAs) {
    TestSupport::TempDir folder;
    {
        // An empty file name opens the picker at once.
        GuiTest::ScriptedFilePicker picker;
        FrameWindow view;
        view.SetLines({"a"});
        picker.Answer({folder.File("chosen.txt")});
        EXPECT_TRUE(view.frame->Save());
        EXPECT_EQ(picker.setups.size(), 1u);
        EXPECT_EQ(ReadFile(folder.File("chosen.txt")), "a\n");
    }
    {
        // A file name that cannot be written falls back without a message; the picker starts from it.
        GuiTest::ScriptedFilePicker picker;
        GuiTest::ScriptedMessageBoxes boxes;
        FrameWindow view(folder.File("gone/own.txt"));
        view.SetLines({"b"});
        picker.Answer({folder.File("fallback.txt")});
        EXPECT_TRUE(view.frame->Save());
        EXPECT_TRUE(boxes.shown.empty());
        ASSERT_EQ(picker.setups.size(), 1u);
        // The picker is seeded with the name of the path that failed, while the text goes wherever
        // the picker answers.
        EXPECT_EQ(picker.setups[0].fileName, "own.txt");
        EXPECT_EQ(ReadFile(folder.File("fallback.txt")), "b\n");
    }
    {
        FrameWindow view(folder.File("own.txt"));
        view.SetLines({"c", "d"});
        EXPECT_TRUE(view.frame->Save());
        EXPECT_EQ(ReadFile(folder.File("own.txt")), "c\nd\n");
        EXPECT_FALSE(view.frame->Core().IsModified());
    }
}

// Open with unsaved text first asks Yes/No/Cancel. Cancel stops before the picker opens. Yes saves
// to the frame's own file, then opens the chosen file and leaves the text unmodified.
TEST(LogViewFrameFiles, OpenAsksToSaveAModifiedText) {
    TestSupport::TempDir folder;
    WriteFile(folder.File("other.txt"), "other\n");
    GuiTest::ScriptedFilePicker picker;
    GuiTest::ScriptedMessageBoxes boxes;
    FrameWindow view(folder.File("mine.txt"));
    // AppendLine alone marks the text modified, which is what makes Open ask.
    view.frame->AppendLine("modified");

    boxes.Answer(IDCANCEL);
    view.frame->Open();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Save changes?");
    EXPECT_EQ(boxes.shown[0].buttons, MB_YESNOCANCEL);
    EXPECT_TRUE(picker.setups.empty());

    boxes.Answer(IDYES);
    picker.Answer({folder.File("other.txt")});
    view.frame->Open();
    EXPECT_EQ(ReadFile(folder.File("mine.txt")), "modified\n");
    EXPECT_EQ(view.Lines(), Lines{"other"});
    EXPECT_FALSE(view.frame->Core().IsModified());
}

// In rich-text mode Save As adds an RTF entry as the third filter and preselects it. The file must
// start with the RTF header, and unrtf must recover the braces and backslash literally, the bold
// run as bold and the non-ASCII letter as an HTML entity.
TEST(LogViewFrameFiles, RichTextModeSavesRtfThatAnotherReaderReads) {
    TestSupport::TempDir folder;
    GuiTest::ScriptedFilePicker picker;
    FrameWindow view;
    view.frame->SetEditable(true);
    view.frame->SetRichText(true);
    view.SetLines({"plain {braces} back\\slash", "bold Ärger"});
    // Positions 26 to 30 select the word bold: the first line is 25 characters, its line end is at
    // 25, and the second line starts at 26.
    view.Select(26, 30);
    view.frame->ToggleStyle(TextStyle::Bold);
    const std::string rtf = folder.File("styled.rtf");
    picker.Answer({rtf});
    EXPECT_TRUE(view.frame->SaveAs());
    EXPECT_EQ(picker.setups[0].filter,
              "Text files|*.txt|Log files|*.log|Rich Text Files|*.rtf|All files|*.*|");
    EXPECT_EQ(picker.setups[0].filterIndex, 3);
    EXPECT_EQ(ReadFile(rtf).rfind("{\\rtf1", 0), 0u);
    const std::string html = RunCommand("unrtf --html " + ShellQuote(rtf)).output;
    EXPECT_NE(html.find("plain {braces} back\\slash"), std::string::npos) << html;
    EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("&Auml;rger"), std::string::npos) << html;
}

// 120 lines go to the PDF printer, which stands as the default printer here. The PDF must hold
// both the first and the last line, so printing doesn't stop after one page. It must also carry
// the document title in its metadata, and the view's lines must stay unchanged.
TEST(LogViewFrameFiles, PrintPutsTheWholeTextOnTheDefaultPrinter) {
    TestSupport::TempDir folder;
    const PdfPrinter printer(folder.File("log.pdf"));
    FrameWindow view;
    Lines lines;
    for (int i = 0; i < 120; ++i)
        lines.push_back("2024-05-01 10:00:" + std::to_string(i) + " : printed line " + std::to_string(i));
    view.SetLines(lines);
    view.frame->Print();
    ASSERT_TRUE(std::filesystem::exists(printer.path));
    const std::string text = printer.Text();
    EXPECT_NE(text.find("printed line 0"), std::string::npos) << text;
    EXPECT_NE(text.find("printed line 119"), std::string::npos);
    const std::string info = RunCommand("pdfinfo " + ShellQuote(printer.path)).output;
    EXPECT_NE(info.find("Brell - Korvane - 1.11 - Korvane Log"), std::string::npos) << info;
    EXPECT_EQ(view.Lines(), lines);
}

// Runs only where no default printer exists; Print must then show exactly one error box naming the
// document and saying no printer is set up.
TEST(LogViewFrameFiles, PrintingWithoutAPrinterSaysSo) {
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer, which must not get a test page";
    GuiTest::ScriptedMessageBoxes boxes;
    FrameWindow view;
    view.SetLines({"not printed"});
    view.frame->Print();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].text,
              "Unable to print:\n\n    Brell - Korvane - 1.11 - Korvane Log\n\nNo printer is set up.");
}

} // namespace
