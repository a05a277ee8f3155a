#include "gui/FindReplaceDialog.h"

#include "gui/WidgetHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Gui {

FindReplaceDialog::FindReplaceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("FindReplaceDialog");
    setModal(false);
    Build();
    ShowMode(false);
}

void FindReplaceDialog::Build() {
    auto* findLabel = new QLabel(QStringLiteral("Find what:"), this);
    findText = MakeNamed<QLineEdit>(this, "FindText");
    findLabel->setBuddy(findText);
    replaceLabel = new QLabel(QStringLiteral("Replace with:"), this);
    replaceText = MakeNamed<QLineEdit>(this, "ReplaceText");
    replaceLabel->setBuddy(replaceText);
    matchCase = MakeNamed<QCheckBox>(this, "MatchCase", QStringLiteral("Match case"));
    wholeWord = MakeNamed<QCheckBox>(this, "WholeWord", QStringLiteral("Match whole word only"));
    direction = MakeNamed<QGroupBox>(this, "Direction", QStringLiteral("Direction"));
    up = MakeNamed<QRadioButton>(direction, "DirectionUp", QStringLiteral("Up"));
    down = MakeNamed<QRadioButton>(direction, "DirectionDown", QStringLiteral("Down"));
    down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(up);
    directionLayout->addWidget(down);

    auto* findNext = MakeNamed<QPushButton>(this, "FindNextButton", QStringLiteral("Find Next"));
    findNext->setDefault(true);
    replaceButton = MakeNamed<QPushButton>(this, "ReplaceButton", QStringLiteral("Replace"));
    replaceAllButton = MakeNamed<QPushButton>(this, "ReplaceAllButton", QStringLiteral("Replace All"));
    auto* cancel = MakeNamed<QPushButton>(this, "CancelButton", QStringLiteral("Cancel"));
    for (QPushButton* button : {replaceButton, replaceAllButton, cancel})
        button->setAutoDefault(false);
    connect(findNext, &QPushButton::clicked, this, &FindReplaceDialog::FindNext);
    connect(replaceButton, &QPushButton::clicked, this, &FindReplaceDialog::Replace);
    connect(replaceAllButton, &QPushButton::clicked, this, &FindReplaceDialog::ReplaceAll);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findText, 0, 1);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(replaceText, 1, 1);
    fields->addWidget(matchCase, 2, 0, 1, 2);
    fields->addWidget(wholeWord, 3, 0, 1, 2);
    fields->addWidget(direction, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {findNext, replaceButton, replaceAllButton, cancel})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void FindReplaceDialog::ShowMode(bool replace) {
    replaceMode = replace;
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    replaceLabel->setVisible(replace);
    replaceText->setVisible(replace);
    replaceButton->setVisible(replace);
    replaceAllButton->setVisible(replace);
    direction->setVisible(!replace);
    adjustSize();
}

void FindReplaceDialog::ShowFind() {
    ShowIn(false);
}

void FindReplaceDialog::ShowReplace() {
    ShowIn(true);
}

void FindReplaceDialog::ShowIn(bool replace) {
    ShowMode(replace);
    show();
    raise();
    activateWindow();
    findText->setFocus();
    findText->selectAll();
}

void FindReplaceDialog::SetReplaceEnabled(bool on) {
    replaceButton->setEnabled(on);
    replaceAllButton->setEnabled(on);
}

QString FindReplaceDialog::FindText() const {
    return findText->text();
}

QString FindReplaceDialog::ReplaceText() const {
    return replaceText->text();
}

FindReplaceDialog::Options FindReplaceDialog::GetOptions() const {
    return {matchCase->isChecked(), wholeWord->isChecked(), replaceMode || down->isChecked()};
}

} // namespace Gui
