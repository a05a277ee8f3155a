// Builds the documents that Help opens (the manual and the release notes) as PDF files from their Markdown
// texts in docs/, with no tool outside Qt.
//
// Usage: korvane_document_pdf <output.pdf> <title> <input.md> [section heading...]
// With section headings, only those "## " sections of the input are kept, in the input's order; without,
// the whole input. The title becomes the document's first heading. Relative image links are read from the
// input's folder.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Request {
    QString output;
    QString title;
    QString input;
    QStringList sections;
};

// The kept "## " sections; a heading of another level belongs to the section it stands in.
QString KeepSections(const QString& text, const QStringList& sections) {
    if (sections.isEmpty())
        return text;
    QString kept;
    bool keeping = false;
    for (const QString& line : text.split('\n')) {
        if (line.startsWith(QLatin1String("## ")))
            keeping = sections.contains(line.mid(3).trimmed());
        else if (line.startsWith(QLatin1String("# ")))
            keeping = false;
        if (keeping)
            kept += line + '\n';
    }
    return kept;
}

// An A4 page and its margins in the document's pixels (96 per inch).
constexpr qreal PixelsPerMm = 96.0 / 25.4;
constexpr qreal PageWidth = 210.0 * PixelsPerMm;
constexpr qreal PageHeight = 297.0 * PixelsPerMm;
constexpr qreal Margin = 20.0 * PixelsPerMm;

// The images the text links to, read from the input's folder and kept in the document under their links.
void LoadImages(QTextDocument& document, const QString& markdown, const QString& folder) {
    static const QRegularExpression link(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)\))"));
    for (auto match = link.globalMatch(markdown); match.hasNext();) {
        const QString name = match.next().captured(1);
        const QImage image(folder + '/' + name);
        if (!image.isNull())
            document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
}

// Images wider than the text are drawn at the text's width.
void FitImages(QTextDocument& document) {
    const qreal width = PageWidth - 2 * Margin;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(image.name()));
            const QImage picture = resource.value<QImage>();
            if (picture.isNull() || picture.width() <= width)
                continue;
            image.setWidth(width);
            image.setHeight(picture.height() * width / picture.width());
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

bool Write(const Request& request) {
    QFile input(request.input);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "Cannot read %s\n", qPrintable(request.input));
        return false;
    }
    const QString body = KeepSections(QString::fromUtf8(input.readAll()), request.sections);
    if (body.trimmed().isEmpty()) {
        std::fprintf(stderr, "No text for %s in %s\n", qPrintable(request.output), qPrintable(request.input));
        return false;
    }
    const QString markdown = "# " + request.title + "\n\n" + body;
    QPdfWriter writer(request.output);
    writer.setTitle(request.title);
    writer.setCreator(QStringLiteral("Korvane"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QTextDocument document;
    document.setMarkdown(markdown); // empties the resources first
    LoadImages(document, markdown, QFileInfo(request.input).absolutePath());
    document.setPageSize(QSizeF(PageWidth, PageHeight));
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setMargin(Margin);
    document.rootFrame()->setFrameFormat(frame);
    FitImages(document);
    document.print(&writer);
    return QFileInfo(request.output).size() > 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Runs during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "Usage: %s <output.pdf> <title> <input.md> [section heading...]\n",
                     qPrintable(args.value(0)));
        return EXIT_FAILURE;
    }
    const Request request{args[1], args[2], args[3], args.mid(4)};
    return Write(request) ? EXIT_SUCCESS : EXIT_FAILURE;
}
