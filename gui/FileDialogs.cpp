#include "gui/FileDialogs.h"

#include "app/ZipPaths.h"
#include "gui/MainFormLists.h"
#include "utils/PathUtils.h"
#include "utils/StringUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace Gui {

namespace {

namespace fs = std::filesystem;

bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !fs::is_directory(path, error);
}

// Trimmed and made a full path; a text that cannot name a file (a wildcard, a NUL) counts as empty.
std::string CleanPath(std::string_view text) {
    const std::string trimmed = Utils::Trim(text);
    if (trimmed.empty() || trimmed.find_first_of(std::string_view("*?\0", 3)) != std::string::npos)
        return {};
    return Utils::GetFullPath(trimmed);
}

std::string ExistingFolder(const std::string& folder) {
    return IsFolder(folder) ? folder : std::string();
}

QFileDialog::FileMode FileModeFor(FileDialogSetup::Mode mode) {
    switch (mode) {
    case FileDialogSetup::Mode::OpenFile:
        return QFileDialog::ExistingFile;
    case FileDialogSetup::Mode::OpenFiles:
        return QFileDialog::ExistingFiles;
    case FileDialogSetup::Mode::Folder:
        return QFileDialog::Directory;
    case FileDialogSetup::Mode::SaveFile:
        return QFileDialog::AnyFile;
    }
    return QFileDialog::ExistingFile;
}

// Qt makes the detail view's name column 26 "w" wide and "Date Modified", the last column, as wide as
// "10/29/81 02:02PM": a date in a longer format ("28/12/2026 22:58") is cut, and in a dialog of the usual
// size the column runs past the view's edge. Once the dialog is on the screen, the date column gets the
// width of a whole date and time, the name column gives up what then lies past the edge, down to a third of
// the view, and the dialog grows by what is still missing.
void WidenDateColumn(QFileDialog& dialog) {
    constexpr int NameColumn = 0;
    constexpr int DateColumn = 3;
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->resizeSection(DateColumn,
                          std::max(header->sectionSize(DateColumn), DateTimeColumnWidth(*view, 0)));
    const int past =
        header->sectionPosition(DateColumn) + header->sectionSize(DateColumn) - view->viewport()->width();
    if (past <= 0)
        return;
    const int name = header->sectionSize(NameColumn);
    const int given = std::clamp(name - view->viewport()->width() / 3, 0, past);
    header->resizeSection(NameColumn, name - given);
    if (past > given)
        dialog.resize(dialog.width() + past - given, dialog.height());
}

// Qt's own dialog rather than the desktop's, so that patterns match without regard to letter case as the
// program's folder scans do, and the dialog looks the same everywhere.
class QtFilePicker : public FilePicker {
public:
    std::vector<std::string> Pick(const FileDialogSetup& setup) override {
        return PickWithFilter(setup).paths;
    }

    PickedFiles PickWithFilter(const FileDialogSetup& setup) override {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setObjectName("FileDialog");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(FileModeFor(setup.mode));
        if (setup.mode == FileDialogSetup::Mode::Folder)
            dialog.setOption(QFileDialog::ShowDirsOnly);
        if (setup.mode == FileDialogSetup::Mode::SaveFile)
            dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !setup.confirmOverwrite);
        if (!setup.title.empty())
            dialog.setWindowTitle(QString::fromStdString(setup.title));
        const QStringList filters = ToQtNameFilters(setup.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.value(setup.filterIndex - 1, filters.front()));
        }
        if (!setup.folder.empty())
            dialog.setDirectory(QString::fromStdString(setup.folder));
        dialog.selectFile(QString::fromStdString(setup.fileName));
        QTimer::singleShot(0, &dialog, [&dialog] { WidenDateColumn(dialog); });
        PickedFiles picked;
        if (dialog.exec() == QDialog::Accepted)
            for (const QString& file : dialog.selectedFiles())
                picked.paths.push_back(file.toStdString());
        picked.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return picked;
    }
};

std::atomic<FilePicker*> installed{nullptr};

} // namespace

FilePicker* SetFilePicker(FilePicker* picker) {
    return installed.exchange(picker);
}

std::vector<std::string> PickFiles(const FileDialogSetup& setup) {
    if (FilePicker* picker = installed.load())
        return picker->Pick(setup);
    QtFilePicker qtPicker;
    return qtPicker.Pick(setup);
}

PickedFiles PickFilesWithFilter(const FileDialogSetup& setup) {
    if (FilePicker* picker = installed.load())
        return picker->PickWithFilter(setup);
    QtFilePicker qtPicker;
    return qtPicker.PickWithFilter(setup);
}

std::string ResolveDialogFolder(std::string_view pathText, std::string_view defaultText) {
    const std::string path = CleanPath(pathText);
    const std::string defaultFolder = ExistingFolder(CleanPath(defaultText));
    if (path.empty())
        return defaultFolder;
    if (IsFile(path))
        return Utils::GetFolder(path);
    if (IsFolder(path))
        return path;
    if (const std::string folder = Utils::GetFolder(path); IsFolder(folder))
        return folder;
    return defaultFolder;
}

SaveLocation ResolveSaveLocation(std::string_view pathText, std::string_view defaultText) {
    const std::string path = CleanPath(pathText);
    const std::string defaultFolder = ExistingFolder(CleanPath(defaultText));
    if (path.empty())
        return {{}, defaultFolder};
    if (IsFolder(path))
        return {{}, path};
    const std::string folder = Utils::GetFolder(path);
    return {Utils::GetFileName(path), IsFolder(folder) ? folder : defaultFolder};
}

void InitOpenDialog(FileDialogSetup& setup, std::string_view path, std::string_view defaultFolder) {
    setup.folder = ResolveDialogFolder(App::ZipFilePart(path), defaultFolder);
    setup.fileName.clear();
}

void InitFolderDialog(FileDialogSetup& setup, std::string_view title, std::string_view path) {
    setup.mode = FileDialogSetup::Mode::Folder;
    setup.title = title;
    setup.folder = ResolveDialogFolder({}, path);
    setup.fileName.clear();
}

void InitSaveDialog(FileDialogSetup& setup, std::string_view path, std::string_view defaultFolder) {
    const SaveLocation location = ResolveSaveLocation(path, defaultFolder);
    setup.mode = FileDialogSetup::Mode::SaveFile;
    setup.folder = location.folder;
    setup.fileName = location.fileName;
}

QStringList ToQtNameFilters(std::string_view filter) {
    const std::vector<std::string> parts = Utils::SplitString(filter, '|', true);
    QStringList filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const std::string& pattern : Utils::SplitString(parts[i + 1], ';', true))
            if (!pattern.empty())
                patterns << (pattern == "*.*" ? QStringLiteral("*") : QString::fromStdString(pattern));
        if (!patterns.isEmpty())
            filters << QString::fromStdString(parts[i]) + " (" + patterns.join(' ') + ")";
    }
    return filters;
}

} // namespace Gui
