#include "gui/ProjectEditForm.h"

#include "gui/ControlUtils.h"
#include "gui/ExceptionGuard.h"
#include "gui/FTPOptionsFrame.h"
#include "gui/FileDialogParms.h"
#include "gui/LogViewForm.h"
#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/WidgetHelpers.h"
#include "utils/StringUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Gui {

namespace {

using Domain::UploadProcessParms;

constexpr int ClientWidth = 784;
constexpr int FormatHelpHeight = 500;

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption) {
    return MakeNamed<QCheckBox>(parent, name, QString::fromLatin1(caption));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = MakeNamed<QPushButton>(parent, name, QString::fromLatin1(caption));
    button->setAutoDefault(false);
    return button;
}

bool IsExistingFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

TProjectEditForm::TProjectEditForm(QWidget* owner, const std::string& projectName)
    : TProjectEditForm(owner, App::KVNProject{projectName, {}, {}, {}}, "New Project - " + projectName) {}

TProjectEditForm::TProjectEditForm(QWidget* owner, const App::KVNProject& project)
    : TProjectEditForm(owner, project, "Edit Project - " + project.name) {}

TProjectEditForm::TProjectEditForm(QWidget* owner, const App::KVNProject& project, const std::string& caption)
    : QDialog(owner) {
    setObjectName("TProjectEditForm");
    setWindowTitle(QString::fromStdString(caption));
    BuildControls();
    SetProject(project);
    Init(project);
    Connect();
    SetTabOrder();
    FitToScreen();
}

TProjectEditForm::~TProjectEditForm() = default;

// The groups scroll when the screen is too small for them (800 x 600); OK and Cancel stay in view below them.
void TProjectEditForm::BuildControls() {
    auto* scroller = MakeNamed<QScrollArea>(this, "GroupsScrollArea");
    // Not a stop of its own: Tab goes to the fields in it, and it scrolls the focused one into view.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* groups = MakeNamed<QWidget>(scroller, "GroupsPanel");
    FTPOptionsPanel = MakeNamed<QWidget>(groups, "FTPOptionsPanel");
    auto* groupsLayout = new QVBoxLayout(groups);
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->addWidget(BuildPathsGroup());
    groupsLayout->addWidget(BuildProcessingGroup());
    groupsLayout->addWidget(FTPOptionsPanel, 1);
    scroller->setWidget(groups);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroller, 1);
    layout->addWidget(BuildBottomPanel());
}

// The width the controls are laid out for and the height they need, as far as the screen holds them with
// the window's frame; what does not fit scrolls.
void TProjectEditForm::FitToScreen() {
    auto* scroller = findChild<QScrollArea*>("GroupsScrollArea");
    const QSize groups = scroller->widget()->sizeHint();
    const QSize wanted(
        std::max(ClientWidth, groups.width() + scroller->verticalScrollBar()->sizeHint().width()),
        groups.height() + sizeHint().height() - scroller->sizeHint().height());
    const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    const QRect area = shown ? shown->availableGeometry() : QRect(QPoint(), wanted);
    const QSize frame = QSize(0, 0).grownBy(FrameMargins(*this));
    resize(std::min(wanted.width(), area.width() - frame.width()),
           std::min(wanted.height(), area.height() - frame.height()));
    setMinimumSize(std::min(minimumSizeHint().width(), area.width() - frame.width()),
                   std::min(minimumSizeHint().height(), area.height() - frame.height()));
}

QWidget* TProjectEditForm::BuildPathsGroup() {
    auto* group = MakeNamed<QGroupBox>(this, "PathsGroupBox", QStringLiteral("Project Paths"));
    ProjectFolder = MakeNamed<QLineEdit>(group, "ProjectFolder");
    SelectProjectFolderButton = MakeButton(group, "SelectProjectFolderButton", "...");
    ProjectP2Folder = MakeNamed<QLineEdit>(group, "ProjectP2Folder");
    ProjectP1Folder = MakeNamed<QLineEdit>(group, "ProjectP1Folder");
    ProjectSPSFolder = MakeNamed<QLineEdit>(group, "ProjectSPSFolder");
    ProjectOtherFolder = MakeNamed<QLineEdit>(group, "ProjectOtherFolder");
    auto* grid = new QGridLayout(group);
    const std::pair<const char*, QLineEdit*> rows[] = {{"Project folder:", ProjectFolder},
                                                       {"P2 folder:", ProjectP2Folder},
                                                       {"P1 folder:", ProjectP1Folder},
                                                       {"SPS folder:", ProjectSPSFolder},
                                                       {"Other folder:", ProjectOtherFolder}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), group), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->addWidget(SelectProjectFolderButton, 0, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

QWidget* TProjectEditForm::BuildProcessingGroup() {
    auto* group =
        MakeNamed<QGroupBox>(this, "ProcessingOptionsGroupBox", QStringLiteral("Processing Options"));
    DeleteIntermediateFiles = MakeCheck(group, "DeleteIntermediateFiles", "Delete intermediate files");
    P2RunUpload = MakeCheck(group, "P2RunUpload", "Upload P2 to KRN");
    P2RunZip = MakeCheck(group, "P2RunZip", "Zip P2");
    P2RunLineListUpload = MakeCheck(group, "P2RunLineListUpload", "Upload P2 line list to KRN");
    P2LineListFilePathLabel =
        MakeNamed<QLabel>(group, "P2LineListFilePathLabel", QStringLiteral("Line list file path:"));
    P2LineListFilePath = MakeNamed<QLineEdit>(group, "P2LineListFilePath");
    SelectP2LineListFileButton = MakeButton(group, "SelectP2LineListFileButton", "...");
    P2LineListFormatButton = MakeButton(group, "P2LineListFormatButton", "Format...");
    P1RunUpload = MakeCheck(group, "P1RunUpload", "Upload P1 to KRN");
    P1RunZip = MakeCheck(group, "P1RunZip", "Zip P1");
    P1RunDecimate = MakeCheck(group, "P1RunDecimate", "P1 data compression");
    SPSRunUpload = MakeCheck(group, "SPSRunUpload", "Upload SPS to KRN");
    SPSRunZip = MakeCheck(group, "SPSRunZip", "Zip SPS");
    OtherRunUpload = MakeCheck(group, "OtherRunUpload", "Upload other files to KRN");
    AutoProcessingRetryFailedUploads =
        MakeCheck(group, "AutoProcessingRetryFailedUploads", "Auto processing retry failed uploads");
    AutoProcessingNumUploadFailuresAllowedLabel = MakeNamed<QLabel>(
        group, "AutoProcessingNumUploadFailuresAllowedLabel", QStringLiteral("Num retries:"));
    AutoProcessingNumUploadFailuresAllowed =
        MakeNamed<QLineEdit>(group, "AutoProcessingNumUploadFailuresAllowed");
    AutoProcessingNumUploadFailuresAllowed->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d*")), AutoProcessingNumUploadFailuresAllowed));
    AutoProcessingNumUploadFailuresAllowed->setMaximumWidth(80);
    AttemptResumeUpload = MakeCheck(group, "AttemptResumeUpload", "Attempt resume of disconnected uploads");

    // One column each for upload, zip and compression, so the switches of the file types line up.
    auto* grid = new QGridLayout(group);
    const auto spanning = [&](int row, std::initializer_list<QWidget*> widgets,
                              QWidget* stretching = nullptr) {
        auto* line = new QHBoxLayout;
        for (QWidget* widget : widgets)
            line->addWidget(widget, widget == stretching ? 1 : 0);
        if (!stretching)
            line->addStretch(1);
        grid->addLayout(line, row, 0, 1, 4);
    };
    spanning(0, {DeleteIntermediateFiles});
    grid->addWidget(P2RunUpload, 1, 0);
    grid->addWidget(P2RunZip, 1, 1);
    spanning(2, {P2RunLineListUpload});
    spanning(
        3, {P2LineListFilePathLabel, P2LineListFilePath, SelectP2LineListFileButton, P2LineListFormatButton},
        P2LineListFilePath);
    grid->addWidget(P1RunUpload, 4, 0);
    grid->addWidget(P1RunZip, 4, 1);
    grid->addWidget(P1RunDecimate, 4, 2);
    grid->addWidget(SPSRunUpload, 5, 0);
    grid->addWidget(SPSRunZip, 5, 1);
    grid->addWidget(OtherRunUpload, 6, 0, 1, 2);
    spanning(7, {AutoProcessingRetryFailedUploads, AutoProcessingNumUploadFailuresAllowedLabel,
                 AutoProcessingNumUploadFailuresAllowed});
    grid->addWidget(AttemptResumeUpload, 8, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    return group;
}

QWidget* TProjectEditForm::BuildBottomPanel() {
    QWidget* panel = MakeNamed<QWidget>(this, "BottomPanel");
    OKBtn = MakeNamed<QPushButton>(panel, "OKBtn", QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = MakeButton(panel, "CancelBtn", "Cancel");
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(OKBtn);
    layout->addWidget(CancelBtn);
    return panel;
}

void TProjectEditForm::Connect() {
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ProjectFolder, &QLineEdit::textChanged, this, Guarded([this] { UpdateControls(); }));
    for (QCheckBox* box :
         {P2RunUpload, P2RunLineListUpload, P1RunUpload, SPSRunUpload, AutoProcessingRetryFailedUploads})
        connect(box, &QCheckBox::clicked, this, Guarded([this] { UpdateControls(); }));
    // A path the user typed is the user's: the project folder no longer moves it.
    connect(P2LineListFilePath, &QLineEdit::textEdited, this, [this] { lineListAutoFill = false; });
    connect(SelectProjectFolderButton, &QPushButton::clicked, this,
            Guarded([this] { SelectProjectFolder(); }));
    connect(SelectP2LineListFileButton, &QPushButton::clicked, this,
            Guarded([this] { SelectLineListFile(); }));
    connect(P2LineListFormatButton, &QPushButton::clicked, this, Guarded([this] { ShowLineListFormat(); }));
}

std::vector<TProjectEditForm::Switch> TProjectEditForm::Switches() const {
    return {
        {DeleteIntermediateFiles, &UploadProcessParms::delete_intermediate},
        {P2RunUpload, &UploadProcessParms::p2_run_upload},
        {P2RunZip, &UploadProcessParms::p2_run_zip},
        {P2RunLineListUpload, &UploadProcessParms::p2_run_line_list_upload},
        {P1RunUpload, &UploadProcessParms::p1_run_upload},
        {P1RunZip, &UploadProcessParms::p1_run_zip},
        {P1RunDecimate, &UploadProcessParms::p1_run_decimate},
        {SPSRunUpload, &UploadProcessParms::sps_run_upload},
        {SPSRunZip, &UploadProcessParms::sps_run_zip},
        {OtherRunUpload, &UploadProcessParms::other_run_upload},
        {AutoProcessingRetryFailedUploads, &UploadProcessParms::retry_failed_uploads},
        {AttemptResumeUpload, &UploadProcessParms::attempt_resume_on_disconnect},
    };
}

// The fields in the order they stand, then OK and Cancel; the dialog opens in the first, so that what is
// typed at once goes there.
void TProjectEditForm::SetTabOrder() {
    std::vector<QWidget*> chain = {ProjectFolder,
                                   SelectProjectFolderButton,
                                   ProjectP2Folder,
                                   ProjectP1Folder,
                                   ProjectSPSFolder,
                                   ProjectOtherFolder,
                                   DeleteIntermediateFiles,
                                   P2RunUpload,
                                   P2RunZip,
                                   P2RunLineListUpload,
                                   P2LineListFilePath,
                                   SelectP2LineListFileButton,
                                   P2LineListFormatButton,
                                   P1RunUpload,
                                   P1RunZip,
                                   P1RunDecimate,
                                   SPSRunUpload,
                                   SPSRunZip,
                                   OtherRunUpload,
                                   AutoProcessingRetryFailedUploads,
                                   AutoProcessingNumUploadFailuresAllowed,
                                   AttemptResumeUpload};
    const std::vector<QWidget*> connection = ftpOptionsFrame->TabChain();
    chain.insert(chain.end(), connection.begin(), connection.end());
    chain.insert(chain.end(), {OKBtn, CancelBtn});
    Utils::SetTabChain(chain);
    ProjectFolder->setFocus();
}

void TProjectEditForm::SetProject(const App::KVNProject& project) {
    const UploadProcessParms& parms = project.process_parms;
    Utils::SetControlText(ProjectFolder, project.project_root_dir);
    for (const auto& [box, field] : Switches())
        box->setChecked(parms.*field);
    Utils::SetControlText(P2LineListFilePath, parms.p2_line_list_file_path);
    Utils::SetControlInt(AutoProcessingNumUploadFailuresAllowed, parms.num_upload_failures_allowed);
}

void TProjectEditForm::GetProject(App::KVNProject& project) const {
    project.name = name;
    GetProjectSettings(project);
}

void TProjectEditForm::GetProjectSettings(App::KVNProject& project) const {
    UploadProcessParms& parms = project.process_parms;
    project.project_root_dir = Utils::GetControlText(ProjectFolder);
    for (const auto& [box, field] : Switches())
        parms.*field = Utils::IsChecked(box);
    parms.p2_line_list_file_path = Utils::GetControlText(P2LineListFilePath);
    parms.num_upload_failures_allowed = Utils::GetControlInt(AutoProcessingNumUploadFailuresAllowed, 0);
    project.ftp_connection.details = ftpOptionsFrame->GetConnectionDetails();
}

void TProjectEditForm::Init(const App::KVNProject& project) {
    name = project.name;
    lineListAutoFill = false;
    ftpOptionsFrame = new TFTPOptionsFrame(project.ftp_connection.details, FTPOptionsPanel);
    for (QLineEdit* folder : {ProjectP2Folder, ProjectP1Folder, ProjectSPSFolder, ProjectOtherFolder})
        folder->setEnabled(false);
    UpdateControls();
    AttemptResumeUpload->hide();
}

void TProjectEditForm::UpdateControls() {
    const std::string folder = ProjectFolder->text().toStdString();
    const std::string p2Folder = folder + "/P2";
    Utils::SetControlText(ProjectP2Folder, p2Folder);
    Utils::SetControlText(ProjectP1Folder, folder + "/P1");
    Utils::SetControlText(ProjectSPSFolder, folder + "/SPS");
    Utils::SetControlText(ProjectOtherFolder, folder + "/Other");
    if (P2LineListFilePath->text().isEmpty())
        lineListAutoFill = true;
    if (lineListAutoFill)
        Utils::SetControlText(P2LineListFilePath, p2Folder + "/" + Domain::DefaultLineListFileName);
    Utils::EnableControls3(P2LineListFilePathLabel, P2LineListFilePath, SelectP2LineListFileButton,
                           Utils::IsChecked(P2RunLineListUpload));
    Utils::EnableControls(AutoProcessingNumUploadFailuresAllowedLabel, AutoProcessingNumUploadFailuresAllowed,
                          Utils::IsChecked(AutoProcessingRetryFailedUploads));
}

void TProjectEditForm::SelectProjectFolder() {
    FileDialogParms parms;
    parms.Title = "Select Project Folder";
    parms.DefaultFolder = ProjectFolder->text().toStdString();
    std::string folder;
    if (parms.SelectFolder(folder))
        Utils::SetControlText(ProjectFolder, folder);
}

void TProjectEditForm::SelectLineListFile() {
    FileDialogParms parms;
    parms.Title = "Select P2 Line List File";
    parms.UseFileName = true;
    std::string path = P2LineListFilePath->text().toStdString();
    if (!parms.SelectFile(path))
        return;
    lineListAutoFill = false;
    Utils::SetControlText(P2LineListFilePath, path);
}

void TProjectEditForm::ShowLineListFormat() {
    if (TLogView* viewer =
            TLogView::ShowLines(this, "Ostrel Line List Format", {Domain::LineListFormatHelp})) {
        viewer->resize(viewer->width(), FormatHelpHeight);
        viewer->ScrollToTop();
    }
}

bool TProjectEditForm::ConfirmMissingFolder() const {
    const std::string folder = Utils::GetControlText(ProjectFolder);
    if (folder.empty() || IsExistingFolder(folder))
        return true;
    return WarningBox("The given project path does not exist, are you sure you wish to continue?\n\n" +
                          folder,
                      MB_YESNO) == IDYES;
}

void TProjectEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    WhenShownFramed(*this, [dialog = QPointer<TProjectEditForm>(this)] {
        if (dialog)
            KeepOnScreen(*dialog);
    });
}

// A connection test still running ends with the dialog; its answer would come after the dialog is gone.
void TProjectEditForm::done(int result) {
    if (result == QDialog::Accepted &&
        ((ftpOptionsFrame && !ftpOptionsFrame->CheckPort()) || !ConfirmMissingFolder()))
        return;
    if (ftpOptionsFrame)
        ftpOptionsFrame->CancelTest();
    QDialog::done(result);
}

} // namespace Gui
