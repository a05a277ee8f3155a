#include "survey/ProcessorP111.h"

#include "survey/P111FileReading.h"
#include "survey/P111RecordReading.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr size_t ReferenceEasting = 12; // field 13
constexpr size_t ReferenceNorthing = 13;
constexpr size_t FirstReceiverEasting = 28; // field 29
constexpr size_t ReceiverStride = 10;
constexpr int RestoredWidth = 9;

// An exact decimal number: the digits of its magnitude without leading zeros (none for zero), of which the
// last `scale` lie after the point. Differences taken in doubles and rounded to the printed decimals would
// add up their rounding along a record; exact differences restore every value as it was.
struct Decimal {
    bool negative = false;
    std::string digits;
    int scale = 0;
};

using Utils::IsBlank;
using Utils::IsDigit;

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsDigit);
}

// A sign, digits and an optional point with more digits, read exactly however many digits there are.
std::optional<Decimal> ReadPlainDecimal(std::string_view text) {
    Decimal number;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    if (!AllDigits(whole) || !AllDigits(fraction))
        return std::nullopt;
    number.digits.append(whole).append(fraction);
    number.digits.erase(0, number.digits.find_first_not_of('0'));
    number.scale = static_cast<int>(fraction.size());
    number.negative = number.negative && !number.digits.empty();
    return number;
}

// A reference position at its value, in any form that reads as a number ("1.5E3" too): it is never
// rewritten, and the files decimated so far took their differences from that value.
std::optional<Decimal> ReadReference(std::string_view field) {
    const std::string_view trimmed = Utils::TrimView(field);
    if (std::optional<Decimal> exact = ReadPlainDecimal(trimmed))
        return exact;
    const double value = Utils::ToDouble(trimmed, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(value))
        return std::nullopt;
    char buffer[512];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc{})
        return std::nullopt;
    return ReadPlainDecimal(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

// A receiver's value; nothing for a field that holds no plain decimal number: empty, blank, text, or a
// number written with an exponent (the engineering format, "4.018923E5"), which would come back in plain
// digits, or with other digits through a double. Such a field is carried as it is and the chain passes
// over it.
std::optional<Decimal> ReadNumber(std::string_view field) {
    return ReadPlainDecimal(Utils::TrimView(field));
}

// The magnitude's digits with `scale` (at least the number's own) after the point; empty for zero.
std::string DigitsAt(const Decimal& number, int scale) {
    if (number.digits.empty())
        return {};
    return number.digits + std::string(static_cast<size_t>(scale - number.scale), '0');
}

bool MagnitudeLess(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string AddMagnitudes(const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    for (size_t i = 0; i < a.size() || i < b.size() || carry != 0; ++i) {
        const int da = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        const int total = da + db + carry;
        sum.push_back(static_cast<char>('0' + total % 10));
        carry = total / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return sum;
}

// `a` is not smaller than `b`.
std::string SubtractMagnitudes(const std::string& a, const std::string& b) {
    std::string difference;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int db = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        int digit = a[a.size() - 1 - i] - '0' - db - borrow;
        borrow = digit < 0 ? 1 : 0;
        digit += borrow * 10;
        difference.push_back(static_cast<char>('0' + digit));
    }
    while (!difference.empty() && difference.back() == '0')
        difference.pop_back();
    std::reverse(difference.begin(), difference.end());
    return difference;
}

Decimal Add(const Decimal& a, const Decimal& b) {
    Decimal sum;
    sum.scale = std::max(a.scale, b.scale);
    const std::string x = DigitsAt(a, sum.scale);
    const std::string y = DigitsAt(b, sum.scale);
    if (a.negative == b.negative) {
        sum.digits = AddMagnitudes(x, y);
        sum.negative = a.negative;
    } else if (MagnitudeLess(x, y)) {
        sum.digits = SubtractMagnitudes(y, x);
        sum.negative = b.negative;
    } else {
        sum.digits = SubtractMagnitudes(x, y);
        sum.negative = a.negative;
    }
    sum.negative = sum.negative && !sum.digits.empty();
    return sum;
}

Decimal Negated(Decimal number) {
    number.negative = !number.negative && !number.digits.empty();
    return number;
}

// Fixed notation with at least `minimumDecimals` decimals, and more only where the value needs them.
std::string Format(const Decimal& number, int minimumDecimals) {
    // Trailing zeros after the point say nothing about the value (digits start with a nonzero one).
    std::string text = number.digits;
    int needed = text.empty() ? 0 : number.scale;
    while (needed > 0 && text.back() == '0') {
        text.pop_back();
        --needed;
    }
    const int decimals = std::max(minimumDecimals, needed);
    text.append(static_cast<size_t>(decimals - needed), '0');
    if (text.size() <= static_cast<size_t>(decimals))
        text.insert(0, static_cast<size_t>(decimals) + 1 - text.size(), '0');
    if (decimals > 0)
        text.insert(text.size() - static_cast<size_t>(decimals), 1, '.');
    return number.negative ? "-" + text : text;
}

double ToDouble(const Decimal& number) {
    return Domain::PlainValue(Format(number, 0));
}

// A receiver's value as its difference from the one before it, which it then becomes. The difference is
// exact, so the value is also what the undecimator restores.
std::string DecimateField(const Decimal& value, Decimal& previous, int decimals) {
    std::string field = Format(Add(value, Negated(previous)), decimals);
    previous = value;
    return field;
}

std::string RestoreField(const Decimal& difference, Decimal& previous, int decimals) {
    previous = Add(previous, difference);
    return Utils::PadString(Format(previous, decimals), RestoredWidth, true);
}

// The decimals that a reference easting written with an exponent gives its value ("4.0189231E5" is
// 401892.31: two), at least 0 and at most `most`. The text is a number of that form.
size_t DecimalsOfExponentForm(std::string_view text, size_t most) {
    const size_t mark = text.find_first_of("eE");
    const size_t point = text.find('.');
    const std::string_view fraction =
        point < mark ? text.substr(point + 1, mark - point - 1) : std::string_view();
    const auto fractionDigits =
        static_cast<int64_t>(std::count_if(fraction.begin(), fraction.end(), IsDigit));
    int64_t exponent = 0;
    std::string_view tail = Utils::TrimView(text.substr(mark + 1));
    const bool negative = !tail.empty() && tail.front() == '-';
    if (!tail.empty() && (tail.front() == '-' || tail.front() == '+'))
        tail.remove_prefix(1);
    // The digits are few (the field is held), but their value may pass any integer: it only has to pass
    // `most`.
    const auto cap = static_cast<int64_t>(most) + fractionDigits;
    for (const char c : tail)
        exponent = std::min<int64_t>(exponent * 10 + (c - '0'), cap + 1);
    const int64_t decimals = fractionDigits + (negative ? exponent : -exponent);
    return static_cast<size_t>(std::clamp<int64_t>(decimals, 0, static_cast<int64_t>(most)));
}

// Whether the bytes of a field seen so far may still be a number that ReadReference reads: blanks, a sign,
// digits with at most one point, an exponent, blanks. Checked byte by byte, so that a field that holds no
// number is written out as it comes rather than held. More than MaxBlanks blanks (a region of zeros that a
// crash left in the file) make no number either, on both sides of the round trip alike.
class NumberShape {
public:
    static constexpr size_t MaxBlanks = 4096;

    // False from the first byte that no number has.
    bool Take(char c) {
        if (IsBlank(c))
            return TakeBlank();
        const bool digit = IsDigit(c);
        digits += digit ? 1 : 0;
        const bool sign = c == '+' || c == '-';
        switch (part) {
        case Part::Lead:
            return Next(sign ? Part::Sign : Part::Mantissa, sign || digit || TakePoint(c));
        case Part::Sign:
        case Part::Mantissa:
            if ((c == 'e' || c == 'E') && part == Part::Mantissa) {
                exponent = true;
                return Next(Part::ExponentMark, true);
            }
            return Next(Part::Mantissa, digit || TakePoint(c));
        case Part::ExponentMark:
            return Next(sign ? Part::ExponentSign : Part::Exponent, sign || digit);
        case Part::ExponentSign:
        case Part::Exponent:
            return Next(Part::Exponent, digit);
        case Part::Trail:
        case Part::None:
            break;
        }
        return Next(Part::None, false);
    }
    // The digits taken so far, of the mantissa and the exponent, leading zeros included.
    size_t Digits() const { return digits; }
    // No exponent so far: the form that a receiver's value is read in.
    bool Plain() const { return !exponent; }

private:
    enum class Part { Lead, Sign, Mantissa, ExponentMark, ExponentSign, Exponent, Trail, None };

    bool TakeBlank() {
        if (part != Part::Lead && part != Part::Mantissa && part != Part::Exponent && part != Part::Trail)
            return Next(Part::None, false);
        return Next(part == Part::Lead ? Part::Lead : Part::Trail, ++blanks <= MaxBlanks);
    }
    bool TakePoint(char c) {
        if (c != '.' || point)
            return false;
        point = true;
        return true;
    }
    bool Next(Part next, bool ok) {
        part = ok ? next : Part::None;
        return ok;
    }

    Part part = Part::Lead;
    bool point = false;
    size_t blanks = 0;
    size_t digits = 0;
    bool exponent = false;
};

} // namespace

namespace Domain {

// The state of the R line being rewritten, one field at a time. A field that may be a number is held until
// it ends, but never more than a number's worth of it: longer than MaxNumberDigits digits, it is no
// coordinate, and is written out as it comes. Where such a number would be taken as a receiver's value, or
// as the position a receiver is taken relative to, the line is refused: carried as it is, the field would be
// read as a difference on the way back (and the files decimated so far took such numbers at their value).
class P111ReceiverFields {
public:
    // The field's new text for the number read from it.
    using FieldRewrite = std::string (*)(const Decimal& number, Decimal& previous, int decimals);

    // No coordinate has as many digits; a field of more is text.
    static constexpr size_t MaxNumberDigits = 4096;
    static constexpr size_t DecimatorDigits = MaxNumberDigits;
    // A difference of two numbers of up to MaxNumberDigits digits, at the decimals of either, has up to
    // twice as many digits, and a few more.
    static constexpr size_t UnDecimatorDigits = 2 * MaxNumberDigits + 64;

    // `receiverDigits`: the most digits of a receiver's field that is read as a number.
    P111ReceiverFields(bool decimating, FieldRewrite fieldRewrite, size_t receiverDigits)
        : decimate(decimating), rewrite(fieldRewrite), receiverDigitLimit(receiverDigits) {}

    void Take(std::string_view piece, bool lineEnds, App::StreamWriter& output) {
        if (std::exchange(lineEnded, false))
            refusedField = 0;
        for (size_t comma = piece.find(','); comma != std::string_view::npos; comma = piece.find(',')) {
            Append(piece.substr(0, comma), output);
            EndField(true, output);
            piece.remove_prefix(comma + 1);
        }
        Append(piece, output);
        if (lineEnds)
            EndLine(output);
        lineEnded = lineEnds;
    }

    // The field, counted from 1, whose number refused the line taken last; 0 when none.
    size_t RefusedField() const { return refusedField; }
    bool RewroteAny() const { return rewroteAny; }
    // Whether the file reads as never decimated (P111FileReading): on the undecimator's side, by the values
    // as read; on the decimator's, by the values it wrote.
    bool ReadsAsNeverDecimated() const { return file.ReadsAsNeverDecimated(); }

private:
    enum class Role { Other, ReferenceEasting, ReferenceNorthing, ReceiverEasting, ReceiverNorthing };

    // What the chain takes the next receiver relative to; not known after a reference position too long to
    // read.
    struct Previous {
        Decimal value;
        size_t unknownField = 0; // the field, counted from 1, of a number too long to read
    };

    static Role RoleOf(size_t field) {
        if (field == ReferenceEasting)
            return Role::ReferenceEasting;
        if (field == ReferenceNorthing)
            return Role::ReferenceNorthing;
        if (field < FirstReceiverEasting)
            return Role::Other;
        const size_t place = (field - FirstReceiverEasting) % ReceiverStride;
        return place == 0 ? Role::ReceiverEasting : place == 1 ? Role::ReceiverNorthing : Role::Other;
    }

    void Write(std::string_view bytes, App::StreamWriter& output) const {
        // A refused line's output is thrown away: a long rest of it costs no disk.
        if (refusedField == 0)
            output.WritePart(bytes);
    }

    bool Held() const { return numberShaped && !tooLong; }

    void Append(std::string_view bytes, App::StreamWriter& output) {
        if (role == Role::ReferenceEasting)
            CountDecimals(bytes);
        if (role != Role::Other && numberShaped) {
            numberShaped = std::all_of(bytes.begin(), bytes.end(), [this](char c) { return shape.Take(c); });
            if (shape.Digits() > DigitLimit())
                tooLong = true;
            if (Held()) {
                held += bytes;
                return;
            }
            Write(held, output);
            held.clear();
        }
        Write(bytes, output);
    }

    size_t DigitLimit() const {
        return role == Role::ReceiverEasting || role == Role::ReceiverNorthing ? receiverDigitLimit
                                                                               : MaxNumberDigits;
    }

    // The reference easting's text decides the decimals of what is written: the bytes after its first ".",
    // at least one and at most MaxDecimals (a longer tail is no coordinate's, and would multiply the output).
    void CountDecimals(std::string_view bytes) {
        if (pointSeen) {
            decimals += bytes.size();
            return;
        }
        const size_t point = bytes.find('.');
        if (point == std::string_view::npos)
            return;
        pointSeen = true;
        decimals = bytes.size() - point - 1;
    }

    // A pair is rewritten only when both of its fields are there: the easting when a comma follows it.
    void EndField(bool comma, App::StreamWriter& output) {
        if (role != Role::Other && numberShaped)
            EndNumberField(comma);
        Write(held, output);
        if (comma)
            Write(",", output);
        StartField(field + 1);
    }

    void EndNumberField(bool comma) {
        switch (role) {
        case Role::ReferenceEasting:
            TakeReference(easting, P111RecordReading::Axis::Easting);
            if (Held() && held.find_first_of("eE") != std::string::npos)
                exponentDecimals = DecimalsOfExponentForm(held, MaxDecimals);
            break;
        case Role::ReferenceNorthing:
            TakeReference(northing, P111RecordReading::Axis::Northing);
            break;
        case Role::ReceiverEasting:
            if (comma)
                RewriteReceiver(easting);
            break;
        case Role::ReceiverNorthing:
            RewriteReceiver(northing);
            break;
        case Role::Other:
            break;
        }
    }

    void TakeReference(Previous& previous, P111RecordReading::Axis axis) {
        if (Held())
            previous.value = ReadReference(held).value_or(Decimal{});
        else
            previous.unknownField = field + 1;
        reading.TakeReference(axis, ToDouble(previous.value));
    }

    // A field without a plain decimal number is carried; the chain passes over it. The same test on the same
    // bytes makes the undecimator pass over it too.
    void RewriteReceiver(Previous& previous) {
        if (tooLong) {
            if (shape.Plain())
                Refuse(field + 1);
            return;
        }
        const std::optional<Decimal> number = ReadNumber(held);
        if (!number)
            return;
        if (previous.unknownField != 0) {
            Refuse(previous.unknownField);
            return;
        }
        std::string rewritten = rewrite(*number, previous.value, Decimals());
        // The record is judged by its decimated text, the same on both sides: the undecimator reads what the
        // decimator wrote.
        reading.TakeReceiver(role == Role::ReceiverEasting ? P111RecordReading::Axis::Easting
                                                           : P111RecordReading::Axis::Northing,
                             (field - FirstReceiverEasting) / ReceiverStride, decimate ? rewritten : held);
        held = std::move(rewritten);
        rewroteAny = true;
    }

    void Refuse(size_t numberField) {
        if (refusedField == 0)
            refusedField = numberField;
    }

    void EndLine(App::StreamWriter& output) {
        EndField(false, output);
        if (refusedField == 0)
            output.WriteLine({});
        file.Take(reading);
        reading.Clear();
        StartField(0);
        easting = northing = Previous{};
        pointSeen = false;
        decimals = 0;
        exponentDecimals.reset();
    }

    void StartField(size_t next) {
        field = next;
        role = RoleOf(field);
        held.clear();
        numberShaped = true;
        tooLong = false;
        shape = NumberShape();
    }

    // With an exponent, the decimals of the value as written ("4.0189231E5": 2), not those of its text.
    int Decimals() const {
        return static_cast<int>(std::clamp<size_t>(exponentDecimals.value_or(decimals), 1, MaxDecimals));
    }

    static constexpr size_t MaxDecimals = 16;

    const bool decimate;
    const FieldRewrite rewrite;
    const size_t receiverDigitLimit;
    size_t field = 0;
    Role role = Role::Other;
    std::string held;         // the current field while it may be a number
    bool numberShaped = true; // every byte of the current field so far
    bool tooLong = false;     // the current field's digits passed the limit
    NumberShape shape;
    bool pointSeen = false; // in the reference easting
    size_t decimals = 0;
    std::optional<size_t> exponentDecimals;
    Previous easting;
    Previous northing;
    size_t refusedField = 0;
    bool lineEnded = false;
    bool rewroteAny = false;
    P111RecordReading reading; // of the current line
    P111FileReading file;
};

ProcessorP111::ProcessorP111(bool decimating)
    : decimate(decimating),
      fields(std::make_unique<P111ReceiverFields>(decimate, decimate ? DecimateField : RestoreField,
                                                  decimate ? P111ReceiverFields::DecimatorDigits
                                                           : P111ReceiverFields::UnDecimatorDigits)) {}

ProcessorP111::~ProcessorP111() = default;

void ProcessorP111::ProcessR(const std::string& line, bool /*previousLineWasR*/, App::StreamWriter& output) {
    ProcessRPiece(line, true, output);
}

void ProcessorP111::ProcessRPiece(std::string_view piece, bool lineEnds, App::StreamWriter& output) {
    fields->Take(piece, lineEnds, output);
    if (fields->RefusedField() != 0 && Refusal().empty())
        Refuse("Line " + std::to_string(LineNumber()) +
               " holds a number too long for a coordinate, in field " +
               std::to_string(fields->RefusedField()));
}

// Undecimating a file whose records mostly read as never decimated would add its receivers' positions onto
// their reference positions. A file that cannot be told is undecimated.
bool ProcessorP111::FoundLinesToRewrite() const {
    return fields->RewroteAny() && !fields->ReadsAsNeverDecimated();
}

// A decimated file whose records mostly read as never decimated would not come back: the undecimator would
// leave it as it is.
void ProcessorP111::InputEnded() {
    if (decimate && fields->RewroteAny() && fields->ReadsAsNeverDecimated() && Refusal().empty())
        Refuse("The file cannot be decimated: most of its records, once decimated, would read as receiver "
               "positions never decimated, so the decimated file could not be undecimated");
}

} // namespace Domain
