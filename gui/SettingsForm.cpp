#include "gui/SettingsForm.h"

#include "gui/ApplicationSettingsFrame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace Gui {

namespace {

constexpr int ClientWidth = 684;
constexpr int ClientHeight = 227;
constexpr int MainPanelMargin = 20;

} // namespace

TSettingsForm::TSettingsForm(QWidget* owner, App::ApplicationSettings& settings) : QDialog(owner) {
    setObjectName("TSettingsForm");
    setWindowTitle(QStringLiteral("Options"));
    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    auto* hostPanel = new QWidget(mainPanel);
    hostPanel->setObjectName("ApplicationSettingsPanel");
    auto* mainLayout = new QVBoxLayout(mainPanel);
    mainLayout->setContentsMargins(MainPanelMargin, MainPanelMargin, MainPanelMargin, MainPanelMargin);
    mainLayout->addWidget(hostPanel);

    settings.showDatabasesPanel = false;
    frame = new TApplicationSettingsFrame(settings, hostPanel);

    auto* bottomPanel = new QWidget(this);
    bottomPanel->setObjectName("BottomPanel");
    auto* ok = new QPushButton(QStringLiteral("OK"), bottomPanel);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), bottomPanel);
    cancel->setObjectName("CancelBtn");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(bottomPanel);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainPanel, 1);
    layout->addWidget(bottomPanel);
    resize(ClientWidth, ClientHeight);
}

void TSettingsForm::GetSettings(App::ApplicationSettings& settings) const {
    settings = frame->GetSettings();
}

} // namespace Gui
