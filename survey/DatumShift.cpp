#include "survey/DatumShift.h"

#include "survey/epsg/CoordinateOperations.h"
#include "survey/epsg/EpsgEntities.h"

namespace Domain {

namespace {

constexpr double PartsPerMillion = 1'000'000.0;

bool SameDatum(const EPSG::Crs& a, const EPSG::Crs& b) {
    if (a.Code() == b.Code())
        return true;
    const EPSG::GeodeticDatum* da = a.Datum();
    const EPSG::GeodeticDatum* db = b.Datum();
    return da && db && da->Code() == db->Code();
}

// An operation that names both its ends must run between the datum and WGS 84.
bool Connects(const EPSG::Crs* datum, const EPSG::CoordinateOperation& operation) {
    const EPSG::Crs* source = operation.source;
    const EPSG::Crs* target = operation.target;
    if (!datum || !source || !target)
        return true;
    return (SameDatum(*source, *datum) && EPSG::Entity::IsWGS84(target)) ||
           (SameDatum(*target, *datum) && EPSG::Entity::IsWGS84(source));
}

} // namespace

DatumShift ShiftToWgs84(const EPSG::Crs* datum, const EPSG::CoordinateOperation* transformation,
                        std::vector<std::string>& problems) {
    DatumShift shift;
    if (EPSG::Entity::IsWGS84(datum)) {
        shift.available = true;
        return shift;
    }
    if (!transformation || !EPSG::IsHelmertMethod(transformation->method))
        return shift;
    if (!Connects(datum, *transformation)) {
        problems.push_back(transformation->Name() + ": does not run between " + datum->Name() +
                           " and WGS 84");
        return shift;
    }
    const auto values = EPSG::TryGetHelmertParameters(*transformation, problems);
    if (!values)
        return shift;
    shift.available = true;
    shift.values = *values;
    shift.values.scale *= PartsPerMillion;
    shift.negate = EPSG::Entity::IsWGS84(transformation->source);
    return shift;
}

} // namespace Domain
