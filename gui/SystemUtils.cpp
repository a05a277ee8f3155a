#include "gui/SystemUtils.h"

#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <utility>

namespace Utils {

namespace {

std::string documentOpener = "xdg-open";

// After this the opener counts as having shown the document: a generic desktop's xdg-open waits for the
// viewer, whose own exit code says nothing about the opening.
constexpr qint64 OpeningTimeMs = 5000;

std::string FirstLine(const QByteArray& text) {
    return text.trimmed().split('\n').value(0).trimmed().toStdString();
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

// An opener still running when the program ends is killed with it; a viewer it started runs on, being a
// process of its own.
void OpenDocument(const std::string& path, std::function<void(const std::string& why)> failed) {
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QString::fromStdString(documentOpener));
    opener->setArguments({QString::fromStdString(GetFullPath(path))});
    opener->setStandardOutputFile(QProcess::nullDevice());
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
                             std::string said = FirstLine(opener->readAllStandardError());
                             if (said.empty())
                                 said = documentOpener + " ended with exit code " + std::to_string(exitCode);
                             report(said);
                         }
                         opener->deleteLater();
                     });
    started->start();
    opener->start(QIODevice::ReadOnly);
}

std::string SetDocumentOpener(std::string program) {
    return std::exchange(documentOpener, std::move(program));
}

void OpenFolder(const std::string& path) {
    ShellOpen(path);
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
