#pragma once

#include "utils/TDateTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace DB {

// Dates are stored as "yyyy-mm-dd hh:mm:ss.zzz" on every locale, so that comparing stored texts orders them
// in time.
std::string FormatDateTimeText(TDateTime value);

// The seven numbers of a stored date text; empty when the text does not hold all of them (a date alone,
// another form, an empty text). The fields are not range-checked.
std::optional<TDateTime::Parts> ScanDateTimeText(std::string_view text);

// The stored text as a date-time: 0 when it does not hold all seven numbers. Throws App::Exception for
// numbers outside the calendar (month 13, hour 24).
TDateTime ParseDateTimeText(std::string_view text);

} // namespace DB
