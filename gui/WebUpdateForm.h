#pragma once

#include "gui/ProgressBarMediator.h"
#include "transfer/UpdateCheck.h"
#include "transfer/UpdateDownload.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace Gui {

class TLogViewFrame;

// The update dialog: the running and the newest version, what is new since the running one, and the
// download of the update. The program does not install the update or restart itself: the files go into a
// folder of the user's (Downloads/<product> <version> by default), and the dialog says where. The download
// runs on a worker thread; Cancel stops it, and closing the dialog meanwhile cancels it and waits for its
// end, so no report reaches a dialog that is gone. After a completed download the bar is full; after a
// cancelled or failed one it keeps what was received; either way the status bar says how it ended, until the
// next download starts. The dialog opens whole on its screen, an 800x600 one included. GUI thread only.
class TWebUpdateForm : public QDialog, private App::UpdateDownloadObserver {
public:
    TWebUpdateForm(QWidget* owner, std::string productName);
    // Cancels a running download and waits for its worker.
    ~TWebUpdateForm() override;

    // Shows what a look for a new version found (App::CheckForUpdate) and, for a new version, what is new. A
    // site that could not be asked reads as no new version, and CheckError says why.
    void ShowCheckResult(App::UpdateCheckResult result);
    bool NewVersionAvailable() const { return newVersionAvailable; }
    const std::string& CheckError() const { return check.error; }
    void ShowVersionInfo();
    // The lines above the first one that starts with "Version: " and the running version; all of them when
    // none does. Characters that would hide or reorder text are shown written out.
    void ShowWhatsNew(const std::vector<std::string>& lines);
    void StartUpdate();
    void UpdateFinished(App::UpdateDownloadResult result);
    bool IsUpdating() const { return updating; }

    // Where the files of a new version go; tests set their own.
    void SetDownloadsFolder(std::string folder) { downloadsFolder = std::move(folder); }
    std::string DownloadFolder() const;
    std::string WhatsNewText() const;

    void reject() override;

protected:
    // Made whole on its screen (a small one too) once the window manager has framed it.
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildStatusPanel();
    void Cancel();
    void OnFileProgress(const std::string& url, std::int64_t position, std::int64_t size) override;
    void OnStatus(const std::string& text, App::UpdateStatus status, long errorCode) override;
    void OnDownloadDone(App::UpdateDownloadResult result) override;

    const std::string productName;
    std::string downloadsFolder;
    App::UpdateCheckResult check;
    bool newVersionAvailable = false;
    bool cancelRequested = false;
    bool updating = false;
    bool closeRequested = false;
    std::unique_ptr<App::UpdateDownload> download;

    QLabel* NewVersionStatus = nullptr;
    QLabel* NewVersion = nullptr;
    QPushButton* PerformUpdateButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QWidget* WhatsNewPanel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QStatusBar* StatusBar = nullptr;
    TLogViewFrame* whatsNew = nullptr;
    std::unique_ptr<ProgressBarMediator> progress;
};

// The lines above the first one that starts with "Version: " and the version (case-sensitive): in a list
// that gives the newest version first, the notes of every version newer than the running one. All lines
// when none starts so.
std::vector<std::string> WhatsNewSince(const std::vector<std::string>& lines, const std::string& version);

} // namespace Gui
