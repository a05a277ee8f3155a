#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Gui {

// The text views' one find and replace dialog, shown without blocking the view. In find mode it offers the
// search direction; in replace mode it always searches downwards and offers Replace and Replace All. The
// view does the work when the dialog signals. GUI thread only.
class FindReplaceDialog : public QDialog {
    Q_OBJECT

public:
    struct Options {
        bool matchCase = false;
        bool wholeWord = false;
        bool down = true;
    };

    explicit FindReplaceDialog(QWidget* parent);

    void ShowFind();
    void ShowReplace();
    // Off while the view takes no edits: Replace and Replace All cannot be pressed.
    void SetReplaceEnabled(bool on);

    QString FindText() const;
    QString ReplaceText() const;
    Options GetOptions() const;

signals:
    void FindNext();
    void Replace();
    void ReplaceAll();

private:
    void Build();
    void ShowMode(bool replace);
    void ShowIn(bool replace);

    bool replaceMode = false;
    QLineEdit* findText = nullptr;
    QLabel* replaceLabel = nullptr;
    QLineEdit* replaceText = nullptr;
    QCheckBox* matchCase = nullptr;
    QCheckBox* wholeWord = nullptr;
    QGroupBox* direction = nullptr;
    QRadioButton* up = nullptr;
    QRadioButton* down = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* replaceAllButton = nullptr;
};

} // namespace Gui
