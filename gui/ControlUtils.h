#pragma once

#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

// Moving values between a form's controls and its records, the same way in every form: texts are read
// trimmed, and integer fields fall back to a default instead of failing. A control is a line edit, an
// editable or plain combo box, a button (its caption), a label, or a plain or rich text edit; any other
// widget reads as "" and ignores a new text. GUI thread only.
namespace Utils {

std::string GetControlText(const QWidget* control);
// Utils::ToInt of the trimmed text: empty or not a number gives the default.
int GetControlInt(const QWidget* control, int def);
bool IsChecked(const QAbstractButton* button);
void SetControlText(QWidget* control, const std::string& text);
void SetControlInt(QWidget* control, int value);
// Sets the enabled state of each control that is not null.
void EnableControls(QWidget* first, QWidget* second, bool enabled);
void EnableControls3(QWidget* first, QWidget* second, QWidget* third, bool enabled);
// Tab goes from each control to the next in the list, Shift+Tab back.
void SetTabChain(const std::vector<QWidget*>& controls);

} // namespace Utils
