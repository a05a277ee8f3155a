#include "gui/SystemUtils.h"

#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace Utils {

namespace {

std::string documentOpener = "xdg-open";

// After this the opener counts as having shown the document: a generic desktop's xdg-open waits for the
// viewer, whose own exit code says nothing about the opening.
constexpr qint64 OpeningTimeMs = 5000;

// The first line is what a box shows; an opener says no more than that.
constexpr qint64 MaxSaidBytes = 4096;

std::string FirstLine(const QByteArray& text) {
    return text.trimmed().split('\n').value(0).trimmed().toStdString();
}

// What the opener writes to its error output goes to a file of its own, read once it has ended. A pipe would
// not do: the viewer it starts inherits the output and may write to it at any time, and once the opener's
// process object (and with it the pipe's reading end) is gone, such a write kills the viewer with SIGPIPE.
// The opener gets the file through the descriptor that made it, never by its name: in a temporary folder that
// others may write to, the name may meanwhile have been made a link to another file, which opening it again
// would empty and fill. The file goes when the object goes; a viewer still writing to it writes to a file
// without a name.
void SendErrorOutputToFile(QProcess& opener) {
    opener.setStandardErrorFile(QProcess::nullDevice());
    auto* file = new QTemporaryFile(QDir::tempPath() + "/korvane-opener-XXXXXX", &opener);
    if (file->open())
        opener.setChildProcessModifier([fd = file->handle()] { ::dup2(fd, STDERR_FILENO); });
}

std::string OpenerSaid(const QProcess& opener) {
    auto* file = opener.findChild<QTemporaryFile*>();
    if (!file || !file->isOpen())
        return {};
    file->seek(0);
    return FirstLine(file->read(MaxSaidBytes));
}

// An opener still running when the program ends is killed with it; a viewer it started runs on, being a
// process of its own.
void RunOpener(const std::string& path, std::function<void(const std::string& why)> failed) {
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QString::fromStdString(documentOpener));
    opener->setArguments({QString::fromStdString(GetFullPath(path))});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    SendErrorOutputToFile(*opener);
    auto started = std::make_shared<QElapsedTimer>();
    const auto report = [failed](const std::string& why) {
        if (failed)
            failed(why);
    };
    QObject::connect(
        opener, &QProcess::errorOccurred, opener, [opener, report](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            report(documentOpener + " could not be started: " + opener->errorString().toStdString());
            opener->deleteLater();
        });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, report, started](int exitCode, QProcess::ExitStatus status) {
                         if ((exitCode != 0 || status != QProcess::NormalExit) &&
                             started->elapsed() < OpeningTimeMs) {
                             std::string said = OpenerSaid(*opener);
                             if (said.empty())
                                 said = documentOpener + " ended with exit code " + std::to_string(exitCode);
                             report(said);
                         }
                         opener->deleteLater();
                     });
    started->start();
    opener->start(QIODevice::ReadOnly);
}

} // namespace

void ShellOpen(const std::string& fileOrLink) {
    if (fileOrLink.empty())
        return;
    const QString text = QString::fromStdString(fileOrLink);
    const QUrl link(text, QUrl::StrictMode);
    // A one-letter scheme would be a drive letter, which local paths here do not have.
    if (link.isValid() && link.scheme().size() > 1)
        QDesktopServices::openUrl(link);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(GetFullPath(fileOrLink))));
}

void OpenDocument(const std::string& path, std::function<void(const std::string& why)> failed) {
    RunOpener(path, std::move(failed));
}

std::string SetDocumentOpener(std::string program) {
    return std::exchange(documentOpener, std::move(program));
}

void OpenFolder(const std::string& path, std::function<void(const std::string& why)> failed) {
    RunOpener(path, std::move(failed));
}

std::string GetDesktopFolder() {
    if (const char* folder = std::getenv("XDG_DESKTOP_DIR"); folder && folder[0] == '/')
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

std::string GetDownloadsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder.toStdString();
}

} // namespace Utils
