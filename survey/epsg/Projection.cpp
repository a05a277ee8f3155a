#include "survey/epsg/Projection.h"

#include "survey/epsg/EpsgEntities.h"

#include <cmath>
#include <exception>

namespace Domain::EPSG {

namespace {

const UnitOfMeasure* GridUnit(const Crs* crs) {
    return crs && crs->coordinateSystem ? crs->coordinateSystem->FirstAxisUnit() : nullptr;
}

} // namespace

int Projection::Convert(double latitude, double longitude, double& easting, double& northing, double& extra1,
                        double& extra2) const {
    try {
        double first = 0.0;
        double second = 0.0;
        const int result = Project(latitude, longitude, first, second, 1, extra1, extra2);
        if (!std::isfinite(first) || !std::isfinite(second))
            return 0;
        const UnitOfMeasure* unit = GridUnit(crs);
        if (!unit) {
            easting = first;
            northing = second;
            return result;
        }
        const auto e = unit->TryFromTargetUnit(first);
        const auto n = unit->TryFromTargetUnit(second);
        if (!e || !n)
            return 0;
        easting = *e;
        northing = *n;
        return result;
    } catch (const std::exception&) {
        return 0;
    }
}

double Projection::GetParameter(int code) const {
    const auto found = parameters.find(code);
    return found == parameters.end() ? 0.0 : found->second;
}

} // namespace Domain::EPSG
