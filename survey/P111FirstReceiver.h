#pragma once

#include <optional>

namespace Domain {

// Tells a decimated P1/11 receiver record from one that was never decimated, by the values of its first
// receiver. Decimated, they are the receiver's difference from the record's reference position: a small
// number. Never decimated, they are the receiver's own position, near the reference position itself. The
// record reads as never decimated only when its first receiver lies at least twice as near the reference
// position as the grid's origin, and the reference position lies far from the origin; where the reference
// lies near the origin the two readings coincide, and the record reads as decimated, so that a decimated
// file there still comes back.
// The decimator and the undecimator judge the same values alike (the decimated ones, exactly as written), so
// the decimator can tell a file whose decimated form would not read as decimated.
class P111FirstReceiver {
public:
    enum class Axis { Easting, Northing };

    // The first rewritten value of the axis in the record, in its decimated form, and the reference value it
    // is taken relative to.
    void Take(Axis axis, double decimatedValue, double reference);
    bool Taken() const { return easting || northing; }
    bool ReadsAsNeverDecimated() const;
    void Clear() { easting = northing = std::nullopt; }

private:
    struct Value {
        double decimated = 0;
        double reference = 0;
    };

    std::optional<Value> easting;
    std::optional<Value> northing;
};

} // namespace Domain
