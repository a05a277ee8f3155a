#include "gui/WebUpdateForm.h"

#include "gui/ExceptionGuard.h"
#include "gui/LogViewFrame.h"
#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/ProgramIcon.h"
#include "gui/SystemUtils.h"
#include "gui/WidgetHelpers.h"
#include "transfer/UpdateControlFile.h"
#include "utils/ControlChars.h"
#include "utils/PathUtils.h"
#include "utils/VersionInfoUtils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace Gui {

namespace {

constexpr int ClientWidth = 899;
constexpr int ClientHeight = 569;
constexpr int StatusPanelHeight = 217;
constexpr int WhatsNewSideMargin = 54;
constexpr int WhatsNewBottomMargin = 20;

QLabel* MakeLabel(QWidget* parent, const char* name, const std::string& text = {}) {
    return MakeNamed<QLabel>(parent, name, QString::fromStdString(text));
}

// Only the installer's progress is shown; other files of an update are small.
bool IsSetupFile(const std::string& name) {
    return name.find("setup") != std::string::npos;
}

} // namespace

std::vector<std::string> WhatsNewSince(const std::vector<std::string>& lines, const std::string& version) {
    const std::string key = "Version: " + version;
    const auto running = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& line) { return line.starts_with(key); });
    return {lines.begin(), running};
}

TWebUpdateForm::TWebUpdateForm(QWidget* owner, std::string product)
    : QDialog(owner), productName(std::move(product)), downloadsFolder(Utils::GetDownloadsFolder()) {
    setObjectName("TWebUpdateForm");
    setWindowTitle(QString::fromStdString(Utils::GetMakerName() + " Web Update"));
    BuildControls();
    resize(ClientWidth, ClientHeight);
    PlaceOverMainForm(this, 0, 0);
    KeepOnScreen(*this); // the frame is only guessed at until the dialog shows: see showEvent
    CancelButton->setEnabled(false);
    whatsNew = new TLogViewFrame(this, WhatsNewPanel, {}, {});
    whatsNew->SetWordWrap(true);
    progress = std::make_unique<ProgressBarMediator>(ProgressBar, false);
    ShowVersionInfo();
}

TWebUpdateForm::~TWebUpdateForm() {
    download.reset(); // cancels and waits before the controls it reports to go
}

void TWebUpdateForm::BuildControls() {
    auto* mainPanel = MakeNamed<QWidget>(this, "MainPanel");
    WhatsNewPanel = MakeNamed<QWidget>(mainPanel, "WhatsNewPanel");
    auto* whatsNewLayout = new QVBoxLayout(WhatsNewPanel);
    whatsNewLayout->setContentsMargins(WhatsNewSideMargin, 0, WhatsNewSideMargin, WhatsNewBottomMargin);
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(BuildStatusPanel());
    mainLayout->addWidget(WhatsNewPanel, 1);
    ProgressBar = MakeNamed<QProgressBar>(this, "ProgressBar");
    StatusBar = MakeNamed<QStatusBar>(this, "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mainPanel, 1);
    layout->addWidget(ProgressBar);
    layout->addWidget(StatusBar);
}

QWidget* TWebUpdateForm::BuildStatusPanel() {
    auto* panel = MakeNamed<QWidget>(this, "StatusPanel");
    panel->setFixedHeight(StatusPanelHeight);
    QLabel* logo = MakeLabel(panel, "Logo");
    logo->setPixmap(MakerLogo(300, 50));
    logo->setAlignment(Qt::AlignCenter);
    QLabel* product = MakeLabel(panel, "ProductName", productName);
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPixelSize(21);
    product->setFont(bold);
    NewVersionStatus = MakeLabel(panel, "NewVersionStatus");
    NewVersion = MakeLabel(panel, "NewVersion");
    PerformUpdateButton = MakeNamed<QPushButton>(panel, "PerformUpdateButton", QStringLiteral("Update"));
    CancelButton = MakeNamed<QPushButton>(panel, "CancelButton", QStringLiteral("Cancel"));
    CloseButton = MakeNamed<QPushButton>(panel, "CloseButton", QStringLiteral("Close"));
    for (QPushButton* button : {PerformUpdateButton, CancelButton, CloseButton})
        button->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(WhatsNewSideMargin, 0, WhatsNewSideMargin, 0);
    grid->addWidget(product, 0, 0, 1, 2);
    grid->addWidget(MakeLabel(panel, "CurrentVersionLabel", "Current Version:"), 1, 0);
    grid->addWidget(MakeLabel(panel, "CurrentVersion", Utils::GetProductVersion()), 1, 1);
    grid->addWidget(NewVersionStatus, 2, 0);
    grid->addWidget(NewVersion, 2, 1);
    grid->addWidget(MakeLabel(panel, "WhatsNewLabel", "What's New:"), 3, 0);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {PerformUpdateButton, CancelButton, CloseButton})
        buttons->addWidget(button);
    grid->addLayout(buttons, 0, 3, 4, 1, Qt::AlignRight | Qt::AlignBottom);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(logo);
    layout->addLayout(grid);

    connect(PerformUpdateButton, &QPushButton::clicked, this, Guarded([this] { StartUpdate(); }));
    connect(CancelButton, &QPushButton::clicked, this, Guarded([this] { Cancel(); }));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    return panel;
}

void TWebUpdateForm::ShowCheckResult(App::UpdateCheckResult result) {
    if (updating)
        return; // the download in hand stays what the dialog shows
    check = std::move(result);
    newVersionAvailable = check.newVersion;
    ShowVersionInfo();
    if (newVersionAvailable)
        ShowWhatsNew(check.control.whatsNew);
}

void TWebUpdateForm::ShowVersionInfo() {
    NewVersionStatus->setText(newVersionAvailable ? QStringLiteral("A new version is available:")
                                                  : QStringLiteral("No new version is available"));
    NewVersion->setText(newVersionAvailable
                            ? QString::fromStdString(Utils::FormatVersion(check.control.version))
                            : QString());
    PerformUpdateButton->setEnabled(newVersionAvailable);
}

void TWebUpdateForm::ShowWhatsNew(const std::vector<std::string>& lines) {
    whatsNew->Clear();
    for (const std::string& line : WhatsNewSince(lines, Utils::GetProductVersion()))
        whatsNew->AppendLine(Utils::EscapeControlChars(line, Utils::Strictness::Strict));
    whatsNew->ScrollToTop();
}

std::string TWebUpdateForm::WhatsNewText() const {
    return whatsNew->GetText();
}

std::string TWebUpdateForm::DownloadFolder() const {
    return Utils::CombinePath(downloadsFolder,
                              productName + " " + Utils::FormatVersion(check.control.version));
}

void TWebUpdateForm::StartUpdate() {
    if (updating || !newVersionAvailable)
        return;
    download.reset(); // a download that has ended; its worker is gone or about to be
    PerformUpdateButton->setEnabled(false);
    CloseButton->setEnabled(false);
    CancelButton->setEnabled(true);
    cancelRequested = false;
    updating = true;
    StatusBar->clearMessage(); // how the last download ended
    progress->Start();
    App::UpdateDownloadObserver* const observer = this;
    download = std::make_unique<App::UpdateDownload>(check.control.files, DownloadFolder(), observer);
    download->Start();
}

void TWebUpdateForm::Cancel() {
    if (!updating || cancelRequested)
        return;
    cancelRequested = true;
    CancelButton->setEnabled(false);
    download->Cancel();
}

void TWebUpdateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WhenShownFramed(*this, [dialog = QPointer<TWebUpdateForm>(this)] {
        if (dialog)
            KeepOnScreen(*dialog);
    });
}

void TWebUpdateForm::reject() {
    if (!updating) {
        QDialog::reject();
        return;
    }
    // The dialog stays until the download's worker has ended; its last report closes it.
    closeRequested = true;
    Cancel();
}

void TWebUpdateForm::OnFileProgress(const std::string& url, std::int64_t position, std::int64_t size) {
    const std::string name = App::UpdateFileName(url).value_or(Utils::GetFileName(url));
    if (!IsSetupFile(name))
        return;
    // A server that does not say the size leaves the bar where it is.
    if (size > 0)
        progress->SetProgress(static_cast<int>(position * 100 / size));
    StatusBar->showMessage(QString::fromStdString("Downloading file: " + name));
}

// A failure's text says what happened in words (and the server's status where it matters), so its code is
// not added.
void TWebUpdateForm::OnStatus(const std::string& text, App::UpdateStatus status, long) {
    using App::UpdateStatus;
    if (status != UpdateStatus::DownloadFailed && status != UpdateStatus::FileFailed &&
        status != UpdateStatus::Unexpected)
        return;
    StatusBar->showMessage(QStringLiteral("Download failed"));
    ErrorBox(Utils::EscapeControlChars(text, Utils::Strictness::Strict));
}

void TWebUpdateForm::OnDownloadDone(App::UpdateDownloadResult result) {
    UpdateFinished(result);
    if (closeRequested) {
        QDialog::reject();
        return;
    }
    if (result == App::UpdateDownloadResult::Completed)
        InformationBox(productName + " " + Utils::FormatVersion(check.control.version) +
                       " has been downloaded to:\n\n" + DownloadFolder() + "\n\nClose " + productName +
                       " and install it from there.");
}

// Only a download that completed fills the bar, which stays full while the box says where the files are and
// afterwards; one that was cancelled or failed leaves it at what came. The status bar says how it ended.
void TWebUpdateForm::UpdateFinished(App::UpdateDownloadResult result) {
    PerformUpdateButton->setEnabled(newVersionAvailable);
    CloseButton->setEnabled(true);
    CancelButton->setEnabled(false);
    switch (result) {
    case App::UpdateDownloadResult::Completed:
        StatusBar->showMessage(QStringLiteral("Download complete"));
        progress->Complete();
        break;
    case App::UpdateDownloadResult::Cancelled:
        StatusBar->showMessage(QStringLiteral("Download cancelled"));
        break;
    case App::UpdateDownloadResult::Failed:
        StatusBar->showMessage(QStringLiteral("Download failed"));
        break;
    }
    updating = false;
}

} // namespace Gui
