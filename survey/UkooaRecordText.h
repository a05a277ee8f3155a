#pragma once

#include <string>
#include <string_view>

namespace Domain {

// A fixed-column record put together field by field, as the formats' printf layouts describe it. A field
// whose text is wider than its columns (a number too large, a value that is not a number, a text too long
// for a field that does not cut it) is kept whole, as printf would, so the fields after it move; the record
// then does not fit, and the builder reports it instead of passing it off as sound.
class UkooaRecordText {
public:
    // As it is, with no columns of its own.
    UkooaRecordText& Text(std::string_view text);
    UkooaRecordText& Char(char c);
    // "%-Ws" and "%Ws".
    UkooaRecordText& Left(std::string_view text, int width);
    UkooaRecordText& Right(std::string_view text, int width);
    // "%W.Df" and "%0W.Df"; a value that is not finite does not fit.
    UkooaRecordText& Fixed(double value, int width, int decimals);
    UkooaRecordText& FixedZero(double value, int width, int decimals);
    // "%Wd" and "%0Wd".
    UkooaRecordText& Int(long long value, int width);
    UkooaRecordText& IntZero(long long value, int width);
    UkooaRecordText& Append(const UkooaRecordText& other);
    UkooaRecordText& MarkUnfit();

    // "%W.Df", or with as many fewer decimals (rounded) as the value needs to stay within W columns; a value
    // too wide even as a whole number is printed whole, wider than W.
    static std::string FittedFixed(double value, int width, int decimals);

    const std::string& Str() const { return text; }
    bool Fits() const { return fits; }

private:
    UkooaRecordText& Field(std::string field, int width);

    std::string text;
    bool fits = true;
};

} // namespace Domain
