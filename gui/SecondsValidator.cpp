#include "gui/SecondsValidator.h"

#include <utility>

namespace Gui {

SecondsValidator::SecondsValidator(QObject* parent, int maximumSeconds, std::function<int()> taken)
    : QValidator(parent), maximum(maximumSeconds), lastTaken(std::move(taken)) {}

QValidator::State SecondsValidator::validate(QString& input, int&) const {
    if (input.isEmpty())
        return Intermediate;
    for (const QChar c : input) {
        if (c < u'0' || c > u'9')
            return Invalid;
    }
    bool ok = false;
    const long long value = input.toLongLong(&ok);
    if (!ok || value > maximum)
        return Invalid;
    return value < 1 ? Intermediate : Acceptable;
}

void SecondsValidator::fixup(QString& input) const {
    const int value = lastTaken ? lastTaken() : 0;
    if (value >= 1 && value <= maximum)
        input = QString::number(value);
}

} // namespace Gui
