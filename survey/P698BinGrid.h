#pragma once

#include "survey/UkooaGeodeticData.h"

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Domain {

// The bin-grid parameters of a P6/98 header (EPSG codes 8733 to 8742), each in the unit its record states:
// lengths in the linear unit of the header's H0600 record (the grid unit: metres, centimetres or the
// non-metric unit with its factor), angles in degrees, scales and bin counts as plain numbers. The dataset
// may hold them in any unit of their kind (a bin width in feet, a bearing in sexagesimal degrees).
class P698BinGrid {
public:
    P698BinGrid(const EPSG::CoordinateOperation& binGrid, const UkooaGeodeticData& geodetics);

    // 0 for a parameter the operation lacks, or one that could not be converted.
    double Value(int code) const;
    // False when any of the parameters could not be put in its record's unit.
    bool Known(std::initializer_list<int> codes) const;
    const std::vector<std::string>& Problems() const { return problems; }

    // " %3d%2d%6.3f" of a bearing in degrees: whole degrees, minutes and seconds, the bearing taken into 0 to
    // 360 and its seconds rounded to the three decimals printed, so that they never read 60.
    static std::string BearingText(double degrees);

private:
    std::map<int, double> values;
    std::set<int> unknown;
    std::vector<std::string> problems;
};

} // namespace Domain
