#pragma once

#include <QString>

#include <string>

class QTextDocument;

// Printing a text view: straight to the default printer, without a printer dialog. GUI thread only.
namespace Gui {

struct PrintJob {
    // The job's name in the printer queue.
    QString title;
    // The share of the page's width and height left blank on each side; below 0 the printer's own margins.
    double pageMargin = -1;
};

// Prints the whole document. False with the reason when no printer is set up or the printer failed.
bool PrintDocument(const QTextDocument& document, const PrintJob& job, QString& error);

// Makes every job a PDF file at the path instead (tests print this way); empty restores the printer.
void SetPrintToFile(const std::string& pdfPath);

} // namespace Gui
