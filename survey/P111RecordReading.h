#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Domain {

// Tells a decimated P1/11 receiver record from one that was never decimated, by its receivers' values as the
// decimated record holds them: v1, v2, ... for the receivers whose easting and northing are both numbers.
// Decimated, v1 is the first receiver's difference from the record's reference position and each later value
// is the step from the receiver before: a receiver spacing, nearly the same vector along a line. Never
// decimated, every value is a position: v2 lies one spacing from v1, and the reference position lies near
// the receivers. A record reads as never decimated only when its values show it three ways at once:
//  - v2 lies at least twice as near v1 as the origin (decimated, v2 is a spacing; never decimated, a position
//    one spacing from v1), so that a record whose reference position is its first receiver (v1 = 0) reads as
//    decimated;
//  - v1, or the last value, lies no farther from the reference position than from the origin: a decimated
//    record whose reference lies about one spacing ahead of its first receiver passes the first test, but
//    its v1 and its last value are spacings and lie beside the origin, far from the reference (never
//    decimated, one end of a line of receivers lies near the reference, the head of a streamer that the
//    record may list from its tail);
//  - with three receivers or more, the values run along a line as positions do: the first gap like the later
//    ones, and consecutive gaps pointing the same way (decimated, the later gaps are differences of spacings,
//    near zero and pointing anywhere).
// No threshold depends on the unit (metres, feet, degrees) or on where the grid's origin lies. A record with
// fewer than two such receivers cannot be told by itself. Only the first receivers of a record and its last
// one are kept, so a record of any length takes the same memory. The decimator and the undecimator judge the
// same decimated values alike, so the decimator can tell a file whose decimated form would not read as
// decimated.
class P111RecordReading {
public:
    enum class Axis { Easting, Northing };
    enum class Verdict { CannotTell, Decimated, NeverDecimated };
    struct Point {
        double easting = 0;
        double northing = 0;

        Point operator-(const Point& other) const {
            return {easting - other.easting, northing - other.northing};
        }
        double Length() const;
        double DistanceTo(const Point& other) const { return (*this - other).Length(); }
        bool Finite() const;
    };

    void TakeReference(Axis axis, double value);
    // The text of a receiver's field as the decimated record holds it, a plain decimal number (PlainValue);
    // `receiver` counts the record's receivers from 0. A receiver counts once both its easting and then its
    // northing have been taken. Only the receivers kept, and the last, are read as numbers: a record may hold
    // thousands.
    void TakeReceiver(Axis axis, size_t receiver, std::string_view text);
    Verdict Read() const;
    // A record of one receiver: its value and the reference position. Such a record cannot be told by
    // itself; the file's other records of one receiver may tell it (P111FileReading).
    bool HoldsOneReceiver() const { return count == 1; }
    const Point& FirstValue() const { return values[0]; }
    const Point& Reference() const { return reference; }
    void Clear() { *this = P111RecordReading(); }

private:
    static constexpr size_t MostReceivers = 64;

    size_t Kept() const { return std::min(count, MostReceivers); }
    Point Last() const;
    bool AllFinite() const;
    bool NearReference(const Point& value) const;
    bool RunsAlongALine() const;

    Point reference;
    std::array<Point, MostReceivers> values; // the first ones
    std::array<size_t, MostReceivers> slots; // their receivers' places in the record, ascending
    size_t count = 0;                        // taken, kept or not
    std::optional<size_t> eastingOf; // the receiver whose easting was taken last, waiting for its northing
    std::string easting;             // its text
    // The texts of the last receiver taken after the kept ones.
    std::string lastEasting;
    std::string lastNorthing;
};

// The lower median of the values, which it reorders; there is at least one.
double LowerMedian(std::span<double> values);

// The nearest double to a plain decimal number with blanks around it (no exponent); an infinity beyond a
// double's range.
double PlainValue(std::string_view text);

} // namespace Domain
