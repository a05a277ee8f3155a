#include "gui/ControlUtils.h"

#include "utils/StringUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <string>

namespace Utils {

namespace {

QString RawText(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->toPlainText();
    return {};
}

} // namespace

std::string GetControlText(const QWidget* control) {
    return Trim(RawText(control).toStdString());
}

int GetControlInt(const QWidget* control, int def) {
    return ToInt(GetControlText(control), def);
}

bool IsChecked(const QAbstractButton* button) {
    return button && button->isChecked();
}

void SetControlText(QWidget* control, const std::string& text) {
    const QString value = QString::fromStdString(text);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(value);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(value);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(value);
}

void SetControlInt(QWidget* control, int value) {
    SetControlText(control, std::to_string(value));
}

void EnableControls(QWidget* first, QWidget* second, bool enabled) {
    EnableControls3(first, second, nullptr, enabled);
}

void EnableControls3(QWidget* first, QWidget* second, QWidget* third, bool enabled) {
    for (QWidget* control : {first, second, third})
        if (control)
            control->setEnabled(enabled);
}

void SetTabChain(const std::vector<QWidget*>& controls) {
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace Utils
