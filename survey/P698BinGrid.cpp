#include "survey/P698BinGrid.h"

#include "survey/epsg/EpsgDefinitions.h"
#include "survey/epsg/EpsgEntities.h"
#include "survey/epsg/ParameterDetails.h"
#include "utils/AngularUtils.h"
#include "utils/FieldFormat.h"

#include <cmath>
#include <optional>

namespace Domain {

namespace {

constexpr int FirstBinGridParameter = 8733;
constexpr int LastBinGridParameter = 8742;

// Metres per unit of the linear unit that the header describes, by the same rule as its unit texts.
double LinearUnitFactor(const UkooaGeodeticData& geodetics) {
    if (geodetics.convertToMetres || geodetics.gridUnitFactor == 1.0)
        return geodetics.centimetres ? 0.01 : 1.0;
    return geodetics.gridUnitFactor;
}

std::optional<double> InRecordUnit(const EPSG::ParmDetail& detail, double linearFactor) {
    if (!detail.unit)
        return detail.value;
    const std::optional<double> target = detail.unit->TryToTargetUnit(detail.value);
    if (!target)
        return std::nullopt;
    switch (detail.unit->unitType) {
    case EPSG::UnitType::Length:
        if (!(linearFactor > 0.0) || !std::isfinite(linearFactor))
            return std::nullopt;
        return *target / linearFactor;
    case EPSG::UnitType::Angle:
        return *target * Utils::DegreesPerRadian;
    case EPSG::UnitType::Scale:
        return *target;
    default:
        return detail.value;
    }
}

} // namespace

P698BinGrid::P698BinGrid(const EPSG::CoordinateOperation& binGrid, const UkooaGeodeticData& geodetics) {
    std::vector<EPSG::ParmDetail> details;
    EPSG::GetParameterDetails(binGrid, details);
    const double linearFactor = LinearUnitFactor(geodetics);
    for (const EPSG::ParmDetail& detail : details) {
        if (detail.code < FirstBinGridParameter || detail.code > LastBinGridParameter)
            continue;
        const std::optional<double> value = InRecordUnit(detail, linearFactor);
        if (value) {
            values[detail.code] = *value;
            unknown.erase(detail.code);
            continue;
        }
        values.erase(detail.code);
        unknown.insert(detail.code);
        problems.push_back(binGrid.Name() + ": " + detail.name + " (" + std::to_string(detail.code) +
                           ") cannot be put in the unit of its record");
    }
}

double P698BinGrid::Value(int code) const {
    const auto found = values.find(code);
    return found == values.end() ? 0.0 : found->second;
}

bool P698BinGrid::Known(std::initializer_list<int> codes) const {
    for (const int code : codes)
        if (unknown.contains(code))
            return false;
    return true;
}

std::string P698BinGrid::BearingText(double degrees) {
    double bearing = std::fmod(degrees, 360.0);
    if (bearing < 0.0)
        bearing += 360.0;
    int whole = 0;
    int minutes = 0;
    double seconds = 0.0;
    Utils::DegreesToDms(bearing, whole, minutes, seconds);
    Utils::NormaliseDms(whole, minutes, seconds, 3);
    if (whole >= 360)
        whole -= 360;
    return " " + Utils::FormatInt(whole, 3) + Utils::FormatInt(minutes, 2) +
           Utils::FormatFixed(seconds, 6, 3);
}

} // namespace Domain
