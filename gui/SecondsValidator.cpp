#include "gui/SecondsValidator.h"

#include <utility>

namespace Gui {

SecondsValidator::SecondsValidator(QObject* parent, int maximumSeconds, std::function<int()> taken,
                                   std::function<void()> refusedCharacter)
    : QValidator(parent), maximum(maximumSeconds), lastTaken(std::move(taken)),
      refused(std::move(refusedCharacter)) {}

QValidator::State SecondsValidator::validate(QString& input, int&) const {
    for (const QChar c : input) {
        if (c < u'0' || c > u'9') {
            if (refused)
                refused();
            return Invalid;
        }
    }
    bool ok = false;
    const long long value = input.toLongLong(&ok);
    if (!ok || value < 1)
        return Intermediate;
    if (value <= maximum || (lastTaken && value == lastTaken()))
        return Acceptable;
    return Intermediate;
}

void SecondsValidator::fixup(QString& input) const {
    const int value = lastTaken ? lastTaken() : 0;
    if (value >= 1)
        input = QString::number(value);
}

} // namespace Gui
