#include "survey/P111FirstReceiver.h"

#include <algorithm>
#include <cmath>

namespace Domain {

namespace {

// A reference position nearer the grid's origin than this (in the file's length unit, on both axes) cannot
// be told from a difference: no projected survey grid puts a real position there.
constexpr double NearOrigin = 1000.0;
// How much nearer the reference than the origin a never decimated receiver lies, at the least.
constexpr double Margin = 2.0;

} // namespace

void P111FirstReceiver::Take(Axis axis, double decimatedValue, double reference) {
    (axis == Axis::Easting ? easting : northing) = Value{decimatedValue, reference};
}

// Distances on the larger axis. A value beyond a double's range tells nothing: the record reads as decimated.
bool P111FirstReceiver::ReadsAsNeverDecimated() const {
    double reference = 0, offsetIfDecimated = 0, offsetIfNeverDecimated = 0;
    for (const std::optional<Value>& value : {easting, northing}) {
        if (!value)
            continue;
        if (!std::isfinite(value->decimated) || !std::isfinite(value->reference))
            return false;
        reference = std::max(reference, std::fabs(value->reference));
        offsetIfDecimated = std::max(offsetIfDecimated, std::fabs(value->decimated));
        offsetIfNeverDecimated =
            std::max(offsetIfNeverDecimated, std::fabs(value->decimated - value->reference));
    }
    return reference >= NearOrigin && Margin * offsetIfNeverDecimated < offsetIfDecimated;
}

} // namespace Domain
