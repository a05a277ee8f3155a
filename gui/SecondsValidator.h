#pragma once

#include <QValidator>

#include <functional>

namespace Gui {

// Whole seconds from 1 to a maximum, typed as digits. Text that cannot become such a number (letters, a
// number above the maximum) cannot be typed; an empty field or 0 may stand while the user types, and is
// replaced by the last value taken (`lastTaken`) when the field is left. GUI thread only.
class SecondsValidator : public QValidator {
public:
    SecondsValidator(QObject* parent, int maximum, std::function<int()> lastTaken);

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;

private:
    const int maximum;
    const std::function<int()> lastTaken;
};

} // namespace Gui
