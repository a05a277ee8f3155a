#pragma once

#include "engine/KVNProject.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace Gui {

class TFTPOptionsFrame;

// The modal dialog in which the user sets a project up: its folder and sub-folders, the processing switches,
// the line-list file with its retry limit, and the server connection. The name is shown in the caption only
// and handed back unchanged; the auto-process switch and interval are not edited here. GUI thread only.
class TProjectEditForm : public QDialog {
public:
    // "New Project - " + name, on a fresh project's defaults.
    TProjectEditForm(QWidget* owner, const std::string& name);
    // "Edit Project - " + the project's name, on its values.
    TProjectEditForm(QWidget* owner, const App::KVNProject& project);
    ~TProjectEditForm() override;

    bool Accepted() const { return result() == QDialog::Accepted; }
    // The kept name, then GetProjectSettings.
    void GetProject(App::KVNProject& project) const;
    // Every edited field from the controls; fields the dialog does not show keep their values.
    void GetProjectSettings(App::KVNProject& project) const;
    void SetProject(const App::KVNProject& project);
    // The sub-folders follow the project folder, the line-list path too while it is the one the form filled
    // in, and the line-list and retry fields are enabled by their switches.
    void UpdateControls();

    void done(int result) override;

protected:
    // Once framed, the frame that was only guessed at is known: the dialog is made whole on its screen.
    void showEvent(QShowEvent* event) override;

private:
    struct Switch {
        QCheckBox* box;
        bool Domain::UploadProcessParms::*field;
    };

    TProjectEditForm(QWidget* owner, const App::KVNProject& project, const std::string& caption);
    // The check boxes and the project's switches they show.
    std::vector<Switch> Switches() const;
    void BuildControls();
    void FitToScreen();
    QWidget* BuildPathsGroup();
    QWidget* BuildProcessingGroup();
    QWidget* BuildBottomPanel();
    void Connect();
    void SetTabOrder();
    void Init(const App::KVNProject& project);
    void SelectProjectFolder();
    void SelectLineListFile();
    void ShowLineListFormat();
    bool ConfirmMissingFolder() const;

    std::string name;
    // The line-list path is one the form filled in itself, so it may follow the project folder.
    bool lineListAutoFill = false;
    TFTPOptionsFrame* ftpOptionsFrame = nullptr;

    QLineEdit* ProjectFolder = nullptr;
    QPushButton* SelectProjectFolderButton = nullptr;
    QLineEdit* ProjectP2Folder = nullptr;
    QLineEdit* ProjectP1Folder = nullptr;
    QLineEdit* ProjectSPSFolder = nullptr;
    QLineEdit* ProjectOtherFolder = nullptr;
    QCheckBox* DeleteIntermediateFiles = nullptr;
    QCheckBox* P2RunUpload = nullptr;
    QCheckBox* P2RunZip = nullptr;
    QCheckBox* P2RunLineListUpload = nullptr;
    QLabel* P2LineListFilePathLabel = nullptr;
    QLineEdit* P2LineListFilePath = nullptr;
    QPushButton* SelectP2LineListFileButton = nullptr;
    QPushButton* P2LineListFormatButton = nullptr;
    QCheckBox* P1RunUpload = nullptr;
    QCheckBox* P1RunZip = nullptr;
    QCheckBox* P1RunDecimate = nullptr;
    QCheckBox* SPSRunUpload = nullptr;
    QCheckBox* SPSRunZip = nullptr;
    QCheckBox* OtherRunUpload = nullptr;
    QCheckBox* AutoProcessingRetryFailedUploads = nullptr;
    QLabel* AutoProcessingNumUploadFailuresAllowedLabel = nullptr;
    QLineEdit* AutoProcessingNumUploadFailuresAllowed = nullptr;
    QCheckBox* AttemptResumeUpload = nullptr;
    QWidget* FTPOptionsPanel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

} // namespace Gui
