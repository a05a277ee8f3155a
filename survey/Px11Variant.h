#pragma once

#include <string>

namespace Domain::Px11 {

// The data type codes in which a P1/11 file declares its values.
enum DataTypeCode : int {
    NoDataType = 0,
    IntegerType = 1,
    FloatType = 2,
    EngineeringFloatType = 3,
    TextType = 4,
    BooleanType = 5,
    RelativeTimeType = 10,
    DateTimeType = 11,
    JulianDateTimeType = 12,
    UnnamedFloatType = 13,
    DegreeHemisphereType = 20,
    DegreeMinuteType = 21,
    DegreeMinuteHemisphereType = 22,
    DegreeMinuteSecondType = 23,
    DegreeMinuteSecondHemisphereType = 24,
    HemisphereDegreeType = 25,
    HemisphereDegreeMinuteType = 26,
    HemisphereDegreeMinuteSecondType = 27,
    SexagesimalDMType = 28,
    SexagesimalDMSType = 29,
    SexagesimalDMSSType = 30,
};

// The value that marks a text that did not convert; integers use its whole part.
inline constexpr double NullValue = -999'999'999.9;
inline constexpr double NullIntegerValue = -999'999'999.0;

// One field value of a P1/11 file: its text and the number that its data type makes of it, converted once
// when the value is made. A text that does not fit its type leaves the null value (0 for the engineering
// format and the boolean), and nothing is ever thrown.
class Variant {
public:
    Variant(std::string text, int dataType);

    // Relative times are days, dates and times are date-time values (days since 1899-12-30), angles are
    // degrees with the hemisphere applied.
    double GetValue() const { return value; }
    int GetDataType() const { return dataType; }
    // The text as read; a boolean other than "1" reads "0".
    const std::string& GetText() const { return text; }
    // Whether the text converted by its type; false also for the types that hold no number.
    bool HasValue() const { return converted; }
    // The fraction of a time's seconds in millionths.
    int GetMicroseconds() const { return microseconds; }
    bool IsTimeSet() const { return timeSet; }
    // What the hemisphere letter said: 1 latitude (N, S), 2 longitude (E, W), 0 none.
    int GetAxis() const { return axis; }

private:
    void Parse();
    void ParseRelativeTime();
    void ParseDateTime();
    void ParseJulianDateTime();
    void ParseAngle();
    void SetTime(double days, int micro);

    std::string text;
    double value = NullValue;
    int microseconds = 0;
    bool timeSet = false;
    int dataType = NoDataType;
    int axis = 0;
    bool converted = false;
};

} // namespace Domain::Px11
