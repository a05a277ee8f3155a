#include "gui/SystemUtils.h"

#include "utils/PathUtils.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>

namespace Utils {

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

void OpenDocument(const std::string& path) {
    ShellOpen(path);
}

void OpenFolder(const std::string& path) {
    ShellOpen(path);
}

std::string GetDesktopFolder() {
    if (const char* folder = std::getenv("XDG_DESKTOP_DIR"); folder && folder[0] == '/')
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

} // namespace Utils
