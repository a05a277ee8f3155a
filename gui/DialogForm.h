#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Gui {

// What the general prompt shows.
struct DialogParms {
    std::string caption;
    std::string firstPrompt;
    std::string firstText;
    std::string secondPrompt;
    // Also the base of the mirrored path.
    std::string secondText;
    std::string checkBoxCaption;
    bool checked = false;
    bool hideCancel = false;
    // OK and Cancel read "Yes" and "No", whatever captions are given.
    bool yesNo = false;
    std::string comboPrompt;
    std::vector<std::string> comboItems;
    int comboIndex = 0;
    bool comboEditable = false;
    // Ticking the check box disables both text fields.
    bool checkBoxDisablesEdits = false;
    // The "..." buttons pick a folder instead of a file.
    bool browseFolders = false;
    // Until the user types in the second field, it shows secondText + "/" + the first field.
    bool mirrorFirstText = false;
    std::string okCaption;
    std::string cancelCaption;
    // The first field hides what is typed, and its text comes back exactly as typed.
    bool firstTextIsPassword = false;
};

// The answer. Texts are trimmed (blanks and control characters at both ends), except a password.
struct DialogResult {
    bool ok = false;
    std::string firstText;
    std::string secondText;
    bool checked = false;
    // -1 when nothing is selected.
    int comboIndex = -1;
    std::string comboText;
};

// The program's general modal prompt: up to two labelled text fields with optional "..." browse buttons, a
// labelled combo box, a check box, OK and Cancel. The mode chooses the layout:
//   0 first text; 1 first text with "..." (twice as wide); 2 first prompt and the check box; 3 first text
//   and the check box; 4 both texts, "..." beside the second (twice as wide); 5 both texts; 6 both texts
//   and the check box; 7 the combo box alone.
// Enter is OK and Esc is Cancel. The height follows what is shown; a long prompt widens the window.
class TDialog : public QDialog {
public:
    TDialog(QWidget* owner, const DialogParms& parms, int mode);

    DialogResult GetResult() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildPanels();
    void FillCombo();
    void ApplyMode(int mode);
    void ApplyButtons();
    void Connect();
    void BrowseFolder(QLineEdit* edit);
    void FitSize(int mode);

    const DialogParms parms;
    QWidget* edit1Panel = nullptr;
    QWidget* edit2Panel = nullptr;
    QWidget* comboPanel = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* comboLabel = nullptr;
    QLineEdit* edit1 = nullptr;
    QLineEdit* edit2 = nullptr;
    QPushButton* browse1 = nullptr;
    QPushButton* browse2 = nullptr;
    QComboBox* combo = nullptr;
    QCheckBox* checkBox = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    bool edit2Typed = false;
};

// The prompt's wrappers; each shows it modally over the owner and returns the answer.
namespace DialogForm {

DialogResult RunDialog(QWidget* owner, int mode, const DialogParms& parms);
// Mode 0.
DialogResult InputText(QWidget* owner, const std::string& caption, const std::string& prompt,
                       const std::string& defaultText);
// Mode 3.
DialogResult InputTextWithCheckBox(QWidget* owner, const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText, const std::string& checkBoxCaption,
                                   bool checked);
// Mode 7.
DialogResult SelectFromList(QWidget* owner, const std::string& caption, const std::string& comboPrompt,
                            const std::vector<std::string>& items, int index, bool editable);

} // namespace DialogForm

} // namespace Gui
