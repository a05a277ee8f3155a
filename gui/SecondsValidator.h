#pragma once

#include <QValidator>

#include <functional>

namespace Gui {

// Whole seconds typed as digits: from 1 to a maximum, or the value the project already holds (`lastTaken`,
// which an older project file may have above the maximum). A character other than a digit cannot be typed;
// `refused` is told when one is tried. Any other number (0, above the maximum) and an empty field may stand
// while the user types, and are replaced by the last value taken when the field is left. GUI thread only.
class SecondsValidator : public QValidator {
public:
    SecondsValidator(QObject* parent, int maximum, std::function<int()> lastTaken,
                     std::function<void()> refused = {});

    State validate(QString& input, int& position) const override;
    void fixup(QString& input) const override;

private:
    const int maximum;
    const std::function<int()> lastTaken;
    const std::function<void()> refused;
};

} // namespace Gui
