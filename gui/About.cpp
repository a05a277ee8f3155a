#include "gui/About.h"

#include "gui/ExceptionGuard.h"
#include "gui/Placement.h"
#include "gui/ProgramIcon.h"
#include "gui/SystemUtils.h"
#include "gui/WidgetHelpers.h"
#include "utils/TDateTime.h"
#include "utils/VersionInfo.h"

#include "Version.h"

#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace Gui {

namespace {

constexpr int ClientWidth = 453;
constexpr int ClientHeight = 409;
constexpr int IconSide = 33;
constexpr char LegalPrefix[] = "Copyright \u00A9 ";

// A label that acts on a click, shown as a link.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, const QString& hint, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), onClick(std::move(onClick)) {
        setToolTip(hint);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            RunGuarded(onClick);
    }

private:
    const std::function<void()> onClick;
};

QString ShortDate(int days) {
    const TDateTime::Parts parts = TDateTime(days).Decode();
    return QLocale().toString(QDate(parts.year, parts.month, parts.day), QLocale::ShortFormat);
}

} // namespace

std::string WebsiteHostName(const std::string& address) {
    return QUrl(QString::fromStdString(address)).host().toStdString();
}

TAboutBox::TAboutBox(QWidget* owner, const App::AboutInfo& info, const std::string& caption)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName("TAboutBox");
    setWindowTitle(QString::fromStdString(caption));
    setWindowIcon(ApplicationIcon());
    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName("MainPanel");
    auto* main = new QVBoxLayout(mainPanel);
    main->addWidget(BuildHeader(info));
    main->addWidget(BuildInfo(info), 1);
    main->addWidget(BuildFooter());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainPanel, 1);
    layout->addWidget(BuildButtons());
    setFixedSize(ClientWidth, ClientHeight);
}

QWidget* TAboutBox::BuildHeader(const App::AboutInfo& info) {
    auto* panel = new QWidget(this);
    panel->setObjectName("HeaderPanel");
    panel->setFixedHeight(64);
    auto* icon = MakeNamed<QLabel>(panel, "ApplicationIcon");
    icon->setPixmap(ApplicationIcon().pixmap(IconSide, IconSide));
    icon->setFixedSize(IconSide, IconSide);
    auto* title = MakeNamed<QLabel>(panel, "Title", QString::fromStdString(info.title));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(16);
    title->setFont(font);
    auto* layout = new QHBoxLayout(panel);
    layout->addWidget(icon);
    layout->addWidget(title, 1);
    layout->addSpacing(IconSide); // keeps the title centred over the whole panel
    return panel;
}

QWidget* TAboutBox::BuildInfo(const App::AboutInfo& info) {
    auto* panel = new QWidget(this);
    panel->setObjectName("InfoPanel");
    auto* form = new QFormLayout(panel);
    const std::string website = Version::MakerWebsite;
    const std::string email = Version::SupportEmail;
    form->addRow(QStringLiteral("Version:"),
                 MakeNamed<QLabel>(panel, "Version",
                                   QString::fromStdString(Utils::VersionInfo().GetProductVersion())));
    auto* buildDateLabel = MakeNamed<QLabel>(panel, "BuildDateLabel", QStringLiteral("Build date:"));
    auto* buildDate = MakeNamed<QLabel>(panel, "BuildDate");
    form->addRow(buildDateLabel, buildDate);
    if (info.buildDate < 1) {
        buildDateLabel->hide();
        buildDate->hide();
    } else {
        buildDate->setText(ShortDate(info.buildDate));
    }
    form->addRow(QStringLiteral("Website:"),
                 MakeNamed<LinkLabel>(panel, "WebLink", QString::fromStdString(WebsiteHostName(website)),
                                      QString::fromStdString(website),
                                      [website] { Utils::ShellOpen(website); }));
    form->addRow(QStringLiteral("Technical support:"),
                 MakeNamed<LinkLabel>(panel, "EmailLink", QString::fromStdString(email),
                                      QString::fromStdString(email),
                                      [email] { Utils::ShellOpen("mailto:" + email); }));
    return panel;
}

QWidget* TAboutBox::BuildFooter() {
    auto* panel = new QWidget(this);
    panel->setObjectName("FooterPanel");
    panel->setFixedHeight(56);
    const std::string notice = LegalPrefix + Utils::VersionInfo().GetLegalCopyright();
    auto* label = MakeNamed<QLabel>(panel, "LegalNotice", QString::fromStdString(notice));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(label);
    return panel;
}

QWidget* TAboutBox::BuildButtons() {
    auto* panel = new QWidget(this);
    panel->setObjectName("ButtonsPanel");
    panel->setFixedHeight(49);
    OKButton = new QPushButton(QStringLiteral("OK"), panel);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QHBoxLayout(panel);
    layout->addStretch(1);
    layout->addWidget(OKButton);
    layout->addStretch(1);
    return panel;
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OKButton->setFocus();
}

void ShowAboutBox(const std::string& caption, const App::AboutInfo& info) {
    TAboutBox box(GetMainForm(), info, caption);
    box.exec();
}

} // namespace Gui
