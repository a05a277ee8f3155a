#include "survey/UkooaRecordText.h"

#include "utils/FieldFormat.h"
#include "utils/StringUtils.h"

#include <cmath>

namespace Domain {

UkooaRecordText& UkooaRecordText::Text(std::string_view value) {
    text += value;
    return *this;
}

UkooaRecordText& UkooaRecordText::Char(char c) {
    text += c;
    return *this;
}

UkooaRecordText& UkooaRecordText::Field(std::string field, int width) {
    if (field.size() > static_cast<size_t>(width))
        fits = false;
    text += field;
    return *this;
}

UkooaRecordText& UkooaRecordText::Left(std::string_view value, int width) {
    return Field(Utils::PadString(value, width, false), width);
}

UkooaRecordText& UkooaRecordText::Right(std::string_view value, int width) {
    return Field(Utils::PadString(value, width, true), width);
}

UkooaRecordText& UkooaRecordText::Fixed(double value, int width, int decimals) {
    if (!std::isfinite(value))
        fits = false;
    return Field(Utils::FormatFixed(value, width, decimals), width);
}

std::string UkooaRecordText::FittedFixed(double value, int width, int decimals) {
    std::string field = Utils::FormatFixed(value, width, decimals);
    while (field.size() > static_cast<size_t>(width) && decimals > 0)
        field = Utils::FormatFixed(value, width, --decimals);
    return field;
}

UkooaRecordText& UkooaRecordText::FixedZero(double value, int width, int decimals) {
    if (!std::isfinite(value))
        fits = false;
    return Field(Utils::FormatFixedZero(value, width, decimals), width);
}

UkooaRecordText& UkooaRecordText::Int(long long value, int width) {
    return Field(Utils::FormatInt(value, width), width);
}

UkooaRecordText& UkooaRecordText::IntZero(long long value, int width) {
    return Field(Utils::FormatIntZero(value, width), width);
}

UkooaRecordText& UkooaRecordText::Append(const UkooaRecordText& other) {
    text += other.text;
    fits = fits && other.fits;
    return *this;
}

UkooaRecordText& UkooaRecordText::MarkUnfit() {
    fits = false;
    return *this;
}

} // namespace Domain
