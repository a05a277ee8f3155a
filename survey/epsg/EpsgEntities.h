#pragma once

#include "survey/epsg/Ellipsoid.h"
#include "survey/epsg/Entity.h"
#include "survey/epsg/UnitOfMeasure.h"

#include <vector>

// The entities of the EPSG model that the survey header writers read. They hold what those writers need, no
// more: the dataset's areas, scopes, usages and prime meridians are not modelled.
namespace Domain::EPSG {

class OperationMethod final : public Entity {
public:
    OperationMethod(int code, std::string name) : Entity(code, std::move(name)) {}
    EntityType Type() const override { return EntityType::CoordinateOperationMethod; }
};

class GeodeticDatum final : public Entity {
public:
    GeodeticDatum(int code, std::string name, Ellipsoid* ellipsoid)
        : Entity(code, std::move(name)), ellipsoid(ellipsoid) {}
    EntityType Type() const override { return EntityType::Datum; }

    // Not const: deriving its constants completes it (see Ellipsoid::Derive).
    Ellipsoid* ellipsoid;
};

class CoordinateAxis final : public Entity {
public:
    CoordinateAxis(int code, std::string name, const UnitOfMeasure* unit)
        : Entity(code, std::move(name)), unit(unit) {}
    EntityType Type() const override { return EntityType::CoordinateAxis; }

    const UnitOfMeasure* unit;
};

class CoordinateSystem final : public Entity {
public:
    CoordinateSystem(int code, std::string name, std::vector<CoordinateAxis> axes)
        : Entity(code, std::move(name)), axes(std::move(axes)) {}
    EntityType Type() const override { return EntityType::CoordinateSystem; }

    // The unit of the first axis; none without axes.
    const UnitOfMeasure* FirstAxisUnit() const { return axes.empty() ? nullptr : axes.front().unit; }

    std::vector<CoordinateAxis> axes; // in coordinate order
};

// Index in CrsTypeNames.
enum class CrsType : int {
    Compound,
    Engineering,
    Geocentric,
    Geographic2D,
    Geographic3D,
    Image,
    Projected,
    Vertical,
    Derived,
};

class CoordinateOperation;

// A coordinate reference system: a geodetic one refers to its datum, a projected one to its base geodetic
// system and the conversion (the map projection) that defines it.
class Crs final : public Entity {
public:
    Crs(int code, std::string name, CrsType crsType) : Entity(code, std::move(name)), crsType(crsType) {}
    EntityType Type() const override { return EntityType::CoordinateReferenceSystem; }

    // Its own datum, or that of its base system.
    const GeodeticDatum* Datum() const { return datum ? datum : baseCrs ? baseCrs->Datum() : nullptr; }

    CrsType crsType;
    const CoordinateSystem* coordinateSystem = nullptr;
    const GeodeticDatum* datum = nullptr;
    const Crs* baseCrs = nullptr;
    const CoordinateOperation* conversion = nullptr;
};

// One parameter of a coordinate operation, as the dataset stores it, in its own unit.
struct ParameterValue {
    int parameterCode = 0;
    double value = 0.0;
    const UnitOfMeasure* unit = nullptr;
};

// A conversion (a map projection), a transformation between datums, or a concatenated operation.
class CoordinateOperation final : public Entity {
public:
    CoordinateOperation(int code, std::string name, int operationType, const OperationMethod* method)
        : Entity(code, std::move(name)), operationType(operationType), method(method) {}
    EntityType Type() const override { return EntityType::CoordinateOperation; }

    int operationType; // OperationType
    const OperationMethod* method;
    std::vector<ParameterValue> parameters; // in the dataset's order
    const Crs* source = nullptr;
    const Crs* target = nullptr;
};

} // namespace Domain::EPSG
