#include "gui/TextPrinting.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include <memory>

namespace Gui {

namespace {

std::string printFile;

bool SelectPrinter(QPrinter& printer, QString& error) {
    if (!printFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(printFile));
        return true;
    }
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (defaultPrinter.isNull()) {
        error = QStringLiteral("No printer is set up.");
        return false;
    }
    printer.setPrinterName(defaultPrinter.printerName());
    return true;
}

// The page less the margin share on each side holds the text. Qt adds margins of its own to a document
// that has no page size, so the copy gets the printable area as its page, without margins.
void PrintInPageArea(const QTextDocument& document, QPrinter& printer, double share) {
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
    printer.setPageMargins(QMarginsF(paper.width() * share, paper.height() * share, paper.width() * share,
                                     paper.height() * share),
                           QPageLayout::Point);
    const QSizeF area = printer.pageLayout().paintRect(QPageLayout::Point).size();
    const std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setDocumentMargin(0);
    // Page sizes are in the screen's 96 pixels per inch, which print() scales to the printer.
    copy->setPageSize(area * (96.0 / 72.0));
    copy->print(&printer);
}

} // namespace

bool PrintDocument(const QTextDocument& document, const PrintJob& job, QString& error) {
    QPrinter printer(QPrinter::HighResolution);
    if (!SelectPrinter(printer, error))
        return false;
    printer.setDocName(job.title);
    if (job.pageMargin >= 0)
        PrintInPageArea(document, printer, job.pageMargin);
    else
        document.print(&printer);
    if (printer.printerState() == QPrinter::Error) {
        error = QStringLiteral("The printer reported an error.");
        return false;
    }
    return true;
}

void SetPrintToFile(const std::string& pdfPath) {
    printFile = pdfPath;
}

} // namespace Gui
