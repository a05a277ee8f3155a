#include "gui/StatusBarMediator.h"

#include "gui/LineLimitedLabel.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>

namespace Gui {

namespace {

// A new panel's width until the owner sets one.
constexpr int DefaultPanelWidth = 50;

QString PanelName(int index) {
    return QStringLiteral("Panel%1").arg(index);
}

} // namespace

StatusBarMediator::StatusBarMediator(QStatusBar* statusBar, int count) : bar(statusBar), panelCount(count) {
    if (!bar)
        return;
    bar->clearMessage();
    for (QLabel* old :
         bar->findChildren<QLabel*>(QRegularExpression("^Panel\\d+$"), Qt::FindDirectChildrenOnly)) {
        bar->removeWidget(old);
        delete old;
    }
    for (int i = 0; i < panelCount; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(PanelName(i));
        const bool last = i == panelCount - 1;
        bar->addWidget(panel, last ? 1 : 0);
        SetWidth(i, DefaultPanelWidth);
    }
}

QLabel* StatusBarMediator::Panel(int index) const {
    if (!bar || index < 0 || index >= panelCount)
        return nullptr;
    return bar->findChild<QLabel*>(PanelName(index), Qt::FindDirectChildrenOnly);
}

void StatusBarMediator::SetWidth(int index, int width) {
    QLabel* panel = Panel(index);
    if (!panel)
        return;
    if (index == panelCount - 1)
        panel->setMinimumWidth(width);
    else
        panel->setFixedWidth(width);
}

void StatusBarMediator::SetLineLimit(int index, int lines) {
    QLabel* old = Panel(index);
    if (!old)
        return;
    auto* panel = new LineLimitedLabel(lines, bar);
    panel->setObjectName(old->objectName());
    panel->setText(old->text());
    bar->removeWidget(old);
    delete old;
    bar->insertWidget(index, panel, index == panelCount - 1 ? 1 : 0);
    SetWidth(index, DefaultPanelWidth);
}

void StatusBarMediator::SetText(int index, const std::string& text) {
    if (QLabel* panel = Panel(index))
        panel->setText(QString::fromStdString(text));
}

void StatusBarMediator::ClearText(int index) {
    if (QLabel* panel = Panel(index))
        panel->clear();
}

std::string StatusBarMediator::GetText(int index) const {
    const QLabel* panel = Panel(index);
    return panel ? panel->text().toStdString() : std::string();
}

void StatusBarMediator::SetVisible(bool visible) {
    if (bar)
        bar->setVisible(visible);
}

} // namespace Gui
