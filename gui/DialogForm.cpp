#include "gui/DialogForm.h"

#include "gui/FileDialogs.h"
#include "gui/WidgetHelpers.h"
#include "utils/StringUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Gui {

namespace {

// The client width the prompt is laid out for; modes with a "..." button are twice as wide.
constexpr int LaidOutWidth = 380;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A prompt above a field, with an optional button beside the field.
void LayOutField(QWidget* panel, QLabel* label, QWidget* field, QWidget* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    if (button)
        row->addWidget(button);
    auto* column = new QVBoxLayout(panel);
    column->addWidget(label);
    column->addLayout(row);
}

QPushButton* MakeBrowseButton(QWidget* panel, const char* name) {
    auto* button = MakeNamed<QPushButton>(panel, name, QStringLiteral("..."));
    button->setAutoDefault(false);
    button->hide();
    return button;
}

} // namespace

TDialog::TDialog(QWidget* owner, const DialogParms& dialogParms, int mode)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), parms(dialogParms) {
    setObjectName("TDialog");
    setWindowTitle(Q(parms.caption));
    BuildPanels();
    FillCombo();
    ApplyMode(mode);
    ApplyButtons();
    Connect();
    FitSize(mode);
}

void TDialog::BuildPanels() {
    edit1Panel = MakeNamed<QWidget>(this, "Edit1Panel");
    label1 = MakeNamed<QLabel>(edit1Panel, "Label1", Q(parms.firstPrompt));
    edit1 = MakeNamed<QLineEdit>(edit1Panel, "Edit1", Q(parms.firstText));
    if (parms.firstTextIsPassword)
        edit1->setEchoMode(QLineEdit::Password);
    browse1 = MakeBrowseButton(edit1Panel, "OpenFileButton1");
    LayOutField(edit1Panel, label1, edit1, browse1);

    edit2Panel = MakeNamed<QWidget>(this, "Edit2Panel");
    label2 = MakeNamed<QLabel>(edit2Panel, "Label2", Q(parms.secondPrompt));
    edit2 = MakeNamed<QLineEdit>(edit2Panel, "Edit2", Q(parms.secondText));
    browse2 = MakeBrowseButton(edit2Panel, "OpenFileButton2");
    LayOutField(edit2Panel, label2, edit2, browse2);

    comboPanel = MakeNamed<QWidget>(this, "ComboPanel");
    comboLabel = MakeNamed<QLabel>(comboPanel, "ComboLabel", Q(parms.comboPrompt));
    combo = MakeNamed<QComboBox>(comboPanel, "ComboBox");
    LayOutField(comboPanel, comboLabel, combo, nullptr);

    QWidget* bottomPanel = MakeNamed<QWidget>(this, "BottomPanel");
    checkBox = MakeNamed<QCheckBox>(bottomPanel, "CheckBox", Q(parms.checkBoxCaption));
    checkBox->setChecked(parms.checked);
    okButton = MakeNamed<QPushButton>(bottomPanel, "OkButton", QStringLiteral("OK"));
    okButton->setDefault(true);
    cancelButton = MakeNamed<QPushButton>(bottomPanel, "CancelButton", QStringLiteral("Cancel"));
    cancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(bottomPanel);
    buttons->addWidget(checkBox);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    for (QWidget* panel : {edit1Panel, edit2Panel, comboPanel})
        layout->addWidget(panel);
    layout->addStretch(1);
    layout->addWidget(bottomPanel);
}

void TDialog::FillCombo() {
    combo->setEditable(parms.comboEditable);
    if (parms.comboEditable)
        combo->setToolTip(QStringLiteral("Enter text to edit"));
    for (const std::string& item : parms.comboItems)
        combo->addItem(Q(item));
    const int count = combo->count();
    if (parms.comboIndex < 0 || count == 0)
        combo->setCurrentIndex(-1);
    else
        combo->setCurrentIndex(parms.comboIndex < count ? parms.comboIndex : 0);
}

void TDialog::ApplyMode(int mode) {
    edit2Panel->hide();
    comboPanel->hide();
    checkBox->hide();
    switch (mode) {
    case 1:
        browse1->show();
        break;
    case 2:
        edit1->hide();
        checkBox->show();
        break;
    case 3:
        checkBox->show();
        break;
    case 4:
        edit2Panel->show();
        browse2->show();
        break;
    case 5:
        edit2Panel->show();
        break;
    case 6:
        edit2Panel->show();
        checkBox->show();
        break;
    case 7:
        edit1Panel->hide();
        comboPanel->show();
        break;
    default:
        break;
    }
}

void TDialog::ApplyButtons() {
    if (!parms.okCaption.empty())
        okButton->setText(Q(parms.okCaption));
    if (!parms.cancelCaption.empty())
        cancelButton->setText(Q(parms.cancelCaption));
    if (parms.hideCancel)
        cancelButton->hide();
    if (parms.yesNo) {
        okButton->setText(QStringLiteral("Yes"));
        cancelButton->setText(QStringLiteral("No"));
    }
}

void TDialog::Connect() {
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse1, &QPushButton::clicked, this, [this] { BrowseFolder(edit1); });
    connect(browse2, &QPushButton::clicked, this, [this] { BrowseFolder(edit2); });
    if (parms.checkBoxDisablesEdits) {
        const auto enableEdits = [this](bool checked) {
            edit1->setEnabled(!checked);
            edit2->setEnabled(!checked);
        };
        connect(checkBox, &QCheckBox::toggled, this, enableEdits);
        enableEdits(checkBox->isChecked());
    }
    if (parms.mirrorFirstText) {
        connect(edit2, &QLineEdit::textEdited, this, [this] { edit2Typed = true; });
        connect(edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (!edit2Typed)
                edit2->setText(Q(parms.secondText) + '/' + text);
        });
    }
}

void TDialog::BrowseFolder(QLineEdit* edit) {
    FileDialogSetup setup;
    const std::string path = edit->text().toStdString();
    if (parms.browseFolders) {
        InitFolderDialog(setup, "Select Directory", path);
    } else {
        setup.mode = FileDialogSetup::Mode::OpenFile;
        InitOpenDialog(setup, path, {});
    }
    const std::vector<std::string> chosen = PickFiles(setup);
    if (!chosen.empty())
        edit->setText(Q(chosen.front()));
}

void TDialog::FitSize(int mode) {
    const int laidOut = mode == 1 || mode == 4 ? 2 * LaidOutWidth : LaidOutWidth;
    layout()->activate();
    const QSize hint = sizeHint();
    // Only the width is the user's to change; the height is what the shown panels need.
    setFixedHeight(hint.height());
    setMinimumWidth(std::max(minimumSizeHint().width(), LaidOutWidth / 2));
    resize(std::max(laidOut, hint.width()), hint.height());
}

void TDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (edit1Panel->isVisibleTo(this) && edit1->isVisibleTo(this))
        edit1->setFocus();
}

DialogResult TDialog::GetResult() const {
    DialogResult result;
    result.ok = QDialog::result() == QDialog::Accepted;
    const std::string first = edit1->text().toStdString();
    result.firstText = parms.firstTextIsPassword ? first : Utils::Trim(first);
    result.secondText = Utils::Trim(edit2->text().toStdString());
    result.checked = checkBox->isChecked();
    result.comboIndex = combo->currentIndex();
    result.comboText = combo->currentText().toStdString();
    return result;
}

namespace DialogForm {

DialogResult RunDialog(QWidget* owner, int mode, const DialogParms& parms) {
    TDialog dialog(owner, parms, mode);
    dialog.exec();
    return dialog.GetResult();
}

DialogResult InputText(QWidget* owner, const std::string& caption, const std::string& prompt,
                       const std::string& defaultText) {
    DialogParms parms;
    parms.caption = caption;
    parms.firstPrompt = prompt;
    parms.firstText = defaultText;
    return RunDialog(owner, 0, parms);
}

DialogResult InputTextWithCheckBox(QWidget* owner, const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText, const std::string& checkBoxCaption,
                                   bool checked) {
    DialogParms parms;
    parms.caption = caption;
    parms.firstPrompt = prompt;
    parms.firstText = defaultText;
    parms.checkBoxCaption = checkBoxCaption;
    parms.checked = checked;
    return RunDialog(owner, 3, parms);
}

DialogResult SelectFromList(QWidget* owner, const std::string& caption, const std::string& comboPrompt,
                            const std::vector<std::string>& items, int index, bool editable) {
    DialogParms parms;
    parms.caption = caption;
    parms.comboPrompt = comboPrompt;
    parms.comboItems = items;
    parms.comboIndex = index;
    parms.comboEditable = editable;
    return RunDialog(owner, 7, parms);
}

} // namespace DialogForm

} // namespace Gui
