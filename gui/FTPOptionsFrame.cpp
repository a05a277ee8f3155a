#include "gui/FTPOptionsFrame.h"

#include "gui/ControlUtils.h"
#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"
#include "gui/WidgetHelpers.h"
#include "transfer/FTP.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace Gui {

namespace {

constexpr int PanelHeight = 41;
constexpr int FtpPort = 21;
constexpr int SftpPort = 22;
constexpr int HighestPort = 65535;
constexpr char PortRangeText[] = "The port must be a number from 1 to 65535.";

QWidget* FixedPanel(QWidget* parent, const char* name) {
    QWidget* panel = MakeNamed<QWidget>(parent, name);
    panel->setFixedHeight(PanelHeight);
    return panel;
}

} // namespace

TFTPOptionsFrame::TFTPOptionsFrame(const App::FTPConnectionDetails& details, QWidget* hostPanel)
    : QWidget(hostPanel) {
    setObjectName("TFTPOptionsFrame");
    BuildControls();
    SetConnectionDetails(details);
    InitLayout(hostPanel);
}

TFTPOptionsFrame::~TFTPOptionsFrame() {
    test.reset(); // before the widgets its answer would touch
}

void TFTPOptionsFrame::BuildControls() {
    QWidget* mainPanel = MakeNamed<QWidget>(this, "MainPanel");
    auto* group = MakeNamed<QGroupBox>(mainPanel, "FTPDetailsGroupBox", QStringLiteral("FTP Details"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(BuildTypePanel());
    groupLayout->addWidget(BuildMainPanel());
    groupLayout->addStretch(1);
    groupLayout->addWidget(BuildButtonsPanel());
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(group);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainPanel);
    Utils::SetTabChain(TabChain());
}

std::vector<QWidget*> TFTPOptionsFrame::TabChain() const {
    return {FTPTypeSFTP, FTPTypeBasicFTP, FTPHost,    FTPPort,    FTPUser,
            FTPPwd,      ShowFTPPwd,      TestButton, ClearButton};
}

QWidget* TFTPOptionsFrame::BuildTypePanel() {
    QWidget* panel = FixedPanel(this, "FTPTopPanel");
    auto* label = MakeNamed<QLabel>(panel, "FTPTypeLabel", QStringLiteral("FTP type:"));
    FTPTypeSFTP = MakeNamed<QRadioButton>(panel, "FTPTypeSFTP", QStringLiteral("SFTP"));
    FTPTypeBasicFTP = MakeNamed<QRadioButton>(panel, "FTPTypeBasicFTP", QStringLiteral("FTP"));
    auto* layout = new QHBoxLayout(panel);
    layout->addWidget(label);
    layout->addWidget(FTPTypeSFTP);
    layout->addWidget(FTPTypeBasicFTP);
    layout->addStretch(1);
    for (QRadioButton* button : {FTPTypeSFTP, FTPTypeBasicFTP}) {
        connect(button, &QRadioButton::clicked, this, Guarded([this] { ProtocolChosen(); }));
        connect(button, &QRadioButton::toggled, this, [this] { UpdateProtocolFocus(); });
    }
    return panel;
}

QWidget* TFTPOptionsFrame::BuildMainPanel() {
    QWidget* panel = MakeNamed<QWidget>(this, "FTPMainPanel");
    FTPHost = MakeNamed<QLineEdit>(panel, "FTPHost");
    FTPPort = MakeNamed<QLineEdit>(panel, "FTPPort");
    FTPPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), FTPPort));
    FTPPort->setMaximumWidth(80);
    FTPUser = MakeNamed<QLineEdit>(panel, "FTPUser");
    FTPPwd = MakeNamed<QLineEdit>(panel, "FTPPwd");
    FTPPwd->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    ShowFTPPwd = MakeNamed<QCheckBox>(panel, "ShowFTPPwd", QStringLiteral("Show"));
    auto* grid = new QGridLayout(panel);
    const struct {
        const char* name;
        const char* caption;
        QWidget* field;
    } rows[] = {{"FTPHostLabel", "Host:", FTPHost},
                {"FTPPortLabel", "Port:", FTPPort},
                {"FTPUserLabel", "User:", FTPUser},
                {"FTPPwdLabel", "Password:", FTPPwd}};
    int row = 0;
    for (const auto& entry : rows) {
        grid->addWidget(MakeNamed<QLabel>(panel, entry.name, QString::fromLatin1(entry.caption)), row, 0);
        grid->addWidget(entry.field, row++, 1, entry.field == FTPPort ? Qt::AlignLeft : Qt::Alignment());
    }
    grid->addWidget(ShowFTPPwd, row - 1, 2);
    grid->setColumnStretch(1, 1);
    connect(ShowFTPPwd, &QCheckBox::toggled, this, Guarded([this] { ShowPassword(); }));
    return panel;
}

QWidget* TFTPOptionsFrame::BuildButtonsPanel() {
    QWidget* panel = FixedPanel(this, "FTPButtonsPanel");
    TestButton = MakeNamed<QPushButton>(panel, "TestButton", QStringLiteral("Test"));
    ClearButton = MakeNamed<QPushButton>(panel, "ClearButton", QStringLiteral("Clear"));
    TestStatusLabel = MakeNamed<QLabel>(panel, "TestStatusLabel");
    for (QPushButton* button : {TestButton, ClearButton})
        button->setAutoDefault(false);
    auto* layout = new QHBoxLayout(panel);
    layout->addWidget(TestButton);
    layout->addWidget(TestStatusLabel, 1);
    layout->addWidget(ClearButton);
    connect(TestButton, &QPushButton::clicked, this, Guarded([this] { TestConnection(); }));
    connect(ClearButton, &QPushButton::clicked, this, Guarded([this] { Clear(); }));
    return panel;
}

void TFTPOptionsFrame::InitLayout(QWidget* hostPanel) {
    FillHostPanel(hostPanel, this);
    ShowPassword();
}

void TFTPOptionsFrame::SetConnectionDetails(const App::FTPConnectionDetails& details) {
    // Another protocol value ticks neither button.
    FTPTypeSFTP->setAutoExclusive(false);
    FTPTypeBasicFTP->setAutoExclusive(false);
    FTPTypeSFTP->setChecked(details.type == 1);
    FTPTypeBasicFTP->setChecked(details.type == 0);
    FTPTypeSFTP->setAutoExclusive(true);
    FTPTypeBasicFTP->setAutoExclusive(true);
    UpdateProtocolFocus();
    shown = details;
    Utils::SetControlText(FTPHost, details.host);
    Utils::SetControlInt(FTPPort, details.port);
    Utils::SetControlText(FTPUser, details.user);
    Utils::SetControlText(FTPPwd, details.pwd);
}

App::FTPConnectionDetails TFTPOptionsFrame::GetConnectionDetails() const {
    // What the frame does not show (the server choice, a protocol it does not know) stays as it was loaded.
    App::FTPConnectionDetails details = shown;
    if (Utils::IsChecked(FTPTypeSFTP))
        details.type = 1;
    else if (Utils::IsChecked(FTPTypeBasicFTP))
        details.type = 0;
    details.host = Utils::GetControlText(FTPHost);
    details.port = Utils::GetControlInt(FTPPort, 0);
    details.user = Utils::GetControlText(FTPUser);
    details.pwd = FTPPwd->text().toStdString();
    return details;
}

void TFTPOptionsFrame::Clear() {
    SetConnectionDetails(App::FTPConnectionDetails());
}

void TFTPOptionsFrame::ShowPassword() {
    FTPPwd->setEchoMode(Utils::IsChecked(ShowFTPPwd) ? QLineEdit::Normal : QLineEdit::Password);
}

// Tab reaches the two at the ticked one, from where the arrow keys move the tick; with neither ticked, at
// both.
void TFTPOptionsFrame::UpdateProtocolFocus() {
    const bool ticked = FTPTypeSFTP->isChecked() || FTPTypeBasicFTP->isChecked();
    for (QRadioButton* button : {FTPTypeSFTP, FTPTypeBasicFTP})
        button->setFocusPolicy(button->isChecked() || !ticked ? Qt::StrongFocus : Qt::ClickFocus);
}

void TFTPOptionsFrame::ProtocolChosen() {
    const bool sftp = Utils::IsChecked(FTPTypeSFTP);
    if (Utils::GetControlInt(FTPPort, 0) == (sftp ? FtpPort : SftpPort))
        Utils::SetControlInt(FTPPort, sftp ? SftpPort : FtpPort);
}

bool TFTPOptionsFrame::CheckPort() {
    const int port = Utils::GetControlInt(FTPPort, 0);
    if (port >= 1 && port <= HighestPort)
        return true;
    WarningBox(PortRangeText);
    FTPPort->setFocus();
    FTPPort->selectAll();
    return false;
}

void TFTPOptionsFrame::TestConnection() {
    if (test || !CheckPort())
        return;
    App::FTPConnectionDetails details = GetConnectionDetails();
    if (const std::string problem = App::ConnectionDetailsProblem(details); !problem.empty()) {
        WarningBox(problem + ".");
        return;
    }
    busyCursor.emplace();
    TestButton->setEnabled(false);
    TestStatusLabel->setText(QString::fromStdString("Testing the connection to " + details.host + "..."));
    test = std::make_unique<ConnectionTest>(App::FTP::Create(details, nullptr), this,
                                            [this](bool connected, const std::string& reason) {
                                                RunGuarded([&] { OnTestDone(connected, reason); });
                                            });
}

void TFTPOptionsFrame::CancelTest() {
    test.reset();
    busyCursor.reset();
    TestStatusLabel->clear();
    TestButton->setEnabled(true);
}

void TFTPOptionsFrame::OnTestDone(bool connected, const std::string& reason) {
    CancelTest();
    if (connected)
        InformationBox("Connection successful.");
    else
        WarningBox("Unable to connect, please check the FTP options." +
                   (reason.empty() ? "" : "\n\n" + reason));
}

} // namespace Gui
