#pragma once

#include "survey/UkooaRecordText.h"

#include <cstdint>

// The position fields that P1/90 point records and position lines share.
namespace Domain {

// A northing from 10,000,000.0 up has no room for one decimal in nine columns (9,999,999.9 still has): the
// point records and the receiver groups reduce it by 10,000,000 or print it whole.
inline constexpr int64_t WideNorthingTenths = 100'000'000;
inline constexpr double NorthingReduction = 10'000'000.0;
bool IsWideNorthing(double northing);

// Columns 26-46: latitude "%02d%02d%05.2f" and "N" or "S", longitude "%03d%02d%05.2f" and "E" or "W", from
// radians; the seconds are rounded to two decimals with 60 seconds carried into the minutes and 60 minutes
// into the degrees.
void AppendP190LatLon(UkooaRecordText& record, double latitude, double longitude);

// Columns 47-64, easting and northing in nine columns each. Coordinate mode 0: one decimal, and a northing
// too large for one decimal in nine columns is reduced by 10,000,000; mode 1: one decimal, and such a
// northing whole; any other mode: whole numbers.
void AppendP190Grid(UkooaRecordText& record, double easting, double northing, int coordinateMode);

} // namespace Domain
