#pragma once

#include "survey/epsg/Entity.h"

namespace Domain::EPSG {

class UnitOfMeasure;

// An ellipsoid as the dataset gives it (two of semi-major axis, semi-minor axis and inverse flattening, in
// the ellipsoid's unit; 0 means not given), and the constants Derive works out from it.
class Ellipsoid final : public Entity {
public:
    Ellipsoid(int code, std::string name, double semiMajorAxis, double semiMinorAxis,
              double inverseFlattening, const UnitOfMeasure* unit)
        : Entity(code, std::move(name)), semiMajorAxis(semiMajorAxis), semiMinorAxis(semiMinorAxis),
          inverseFlattening(inverseFlattening), unit(unit) {}

    EntityType Type() const override { return EntityType::Ellipsoid; }

    // Works out the derived constants once and fills in the given value that was missing (its flag says
    // which). False, with the ellipsoid left exactly as it was, without a unit, with fewer than two given
    // values, when a value cannot be converted to metres, or when the values give no real ellipsoid (a
    // constant that is not finite, or a negative eccentricity squared). A second call after success returns
    // true at once.
    bool Derive();

    // Given, in the ellipsoid's unit.
    double semiMajorAxis;
    double semiMinorAxis;
    double inverseFlattening;
    const UnitOfMeasure* unit;

    // Derived: a and b in metres, f, the inverse flattening (0 for a sphere), e, e², e'², the third
    // flattening n and Snyder's e1.
    double a = 0.0;
    double b = 0.0;
    double f = 0.0;
    double workingInverseFlattening = 0.0;
    double e = 0.0;
    double e2 = 0.0;
    double secondE2 = 0.0;
    double n = 0.0;
    double e1 = 0.0;
    bool semiMajorAxisFilledIn = false;
    bool semiMinorAxisFilledIn = false;
    bool inverseFlatteningFilledIn = false;
    bool derived = false;
};

} // namespace Domain::EPSG
