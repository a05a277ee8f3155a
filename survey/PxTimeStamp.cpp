#include "survey/PxTimeStamp.h"

#include <algorithm>
#include <optional>

namespace Domain {

void PxTimeStamp::SetYear(int newYear) {
    if (!isDateTime) {
        year = newYear;
        return;
    }
    if (newYear <= 0)
        return;
    TDateTime::Parts parts = dateTime.Decode();
    parts.year = newYear;
    parts.day = std::min(parts.day, TDateTime::DaysInMonth(newYear, parts.month));
    if (const std::optional<TDateTime> changed = TDateTime::TryEncode(parts))
        dateTime = *changed;
}

} // namespace Domain
