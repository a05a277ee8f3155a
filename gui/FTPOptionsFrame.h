#pragma once

#include "gui/ConnectionTest.h"
#include "gui/WidgetHelpers.h"
#include "transfer/FTPDefinitions.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Gui {

// The server connection of a project, as part of the project dialog: SFTP or FTP, host, port, user and
// password, with a test of the connection. GUI thread only.
class TFTPOptionsFrame : public QWidget {
public:
    // Fills the host panel and loads the details.
    TFTPOptionsFrame(const App::FTPConnectionDetails& details, QWidget* hostPanel);
    // A running connection test is aborted and its thread waited for.
    ~TFTPOptionsFrame() override;

    void SetConnectionDetails(const App::FTPConnectionDetails& details);
    // Host and user trimmed; the password exactly as typed (a blank may belong to it); the port 0 when it is
    // not a number; always the custom server (setup 2).
    App::FTPConnectionDetails GetConnectionDetails() const;
    // SFTP, port 22, the rest empty; the Show box keeps its state.
    void Clear();
    // Shows the password while Show is ticked, else masks each character with "*".
    void ShowPassword();
    // Connects and logs in with the fields' details on a worker thread, then says whether that worked and,
    // if not, why. Meanwhile Test is disabled, the frame says that it is testing, and the cursor shows work
    // in the background: the dialog can still be cancelled, which ends the test.
    void TestConnection();
    bool IsTesting() const { return test != nullptr; }
    // A port from 1 to 65535; otherwise false, after a warning saying so, with the port field focused.
    bool CheckPort();
    // Ends a running test without its answer (the dialog around the frame is closing).
    void CancelTest();
    // The controls in the order Tab goes through them: as they stand, left to right and top to bottom.
    std::vector<QWidget*> TabChain() const;

private:
    void BuildControls();
    QWidget* BuildTypePanel();
    QWidget* BuildMainPanel();
    QWidget* BuildButtonsPanel();
    void InitLayout(QWidget* hostPanel);
    void OnTestDone(bool connected, const std::string& reason);
    // Only the ticked protocol button is in the Tab chain.
    void UpdateProtocolFocus();
    // A port left at the other protocol's usual one (21 for FTP, 22 for SFTP) follows the protocol chosen.
    void ProtocolChosen();

    QRadioButton* FTPTypeSFTP = nullptr;
    QRadioButton* FTPTypeBasicFTP = nullptr;
    QLineEdit* FTPHost = nullptr;
    QLineEdit* FTPPort = nullptr;
    QLineEdit* FTPUser = nullptr;
    QLineEdit* FTPPwd = nullptr;
    QCheckBox* ShowFTPPwd = nullptr;
    QPushButton* TestButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QLabel* TestStatusLabel = nullptr;
    App::FTPConnectionDetails shown; // as loaded: what the fields do not hold comes from here
    std::unique_ptr<ConnectionTest> test;
    std::optional<BusyCursor> busyCursor;
};

} // namespace Gui
