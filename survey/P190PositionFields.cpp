#include "survey/P190PositionFields.h"

#include "survey/Tenths.h"
#include "utils/AngularUtils.h"

namespace Domain {

namespace {

void AppendAngle(UkooaRecordText& record, double radians, int axis) {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0.0;
    char letter = ' ';
    Utils::RadiansToDms(radians, axis, degrees, minutes, seconds, letter);
    Utils::NormaliseDms(degrees, minutes, seconds, 2);
    record.IntZero(degrees, axis == 0 ? 2 : 3).IntZero(minutes, 2).FixedZero(seconds, 5, 2).Char(letter);
}

} // namespace

bool IsWideNorthing(double northing) {
    return RoundToTenths(northing) >= WideNorthingTenths;
}

void AppendP190LatLon(UkooaRecordText& record, double latitude, double longitude) {
    AppendAngle(record, latitude, 0);
    AppendAngle(record, longitude, 1);
}

void AppendP190Grid(UkooaRecordText& record, double easting, double northing, int coordinateMode) {
    const bool wide = IsWideNorthing(northing);
    if (coordinateMode == 0) {
        record.Fixed(easting, 9, 1).Fixed(wide ? northing - NorthingReduction : northing, 9, 1);
        return;
    }
    const int decimals = coordinateMode == 1 ? 1 : 0;
    record.Fixed(easting, 9, decimals).Fixed(northing, 9, wide ? 0 : decimals);
}

} // namespace Domain
