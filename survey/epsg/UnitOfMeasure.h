#pragma once

#include "survey/epsg/Entity.h"

#include <optional>

namespace Domain::EPSG {

// A unit of the dataset. A value in the unit times factorB divided by factorC is the value in the unit's
// target unit: metre for lengths, radian for angles, unity for scales. The sexagesimal angle units carry no
// factors; they are read by their codes:
//   9110 sexagesimal DMS   DDD.MMSSsss      9111 sexagesimal DM   DDD.MMm
//   9121 sexagesimal DMS.s DDDMM.SSsss      9107, 9108, 9115 to 9120: degrees, whatever their text form
//   9203 coefficient: already in the target unit
class UnitOfMeasure final : public Entity {
public:
    UnitOfMeasure(int code, std::string name, UnitType unitType, double factorB, double factorC)
        : Entity(code, std::move(name)), unitType(unitType), factorB(factorB), factorC(factorC) {}

    EntityType Type() const override { return EntityType::UnitOfMeasure; }

    // The value in the target unit; 0 when the unit's factor C is 0. A sexagesimal value whose minutes or
    // seconds reach 60 is converted as it reads.
    double ToTargetUnit(double value) const;
    // A value of the target unit in this unit; 0 when factor B is 0. Sexagesimal results are rounded to the
    // digits they carry, with 60 seconds and 60 minutes carried into the next unit, so they never read 60.
    double FromTargetUnit(double value) const;

    // The same conversions, empty where they cannot give a true value: a factor of 0, a value or result that
    // is not finite, a sexagesimal value whose minutes or seconds are 60 or more.
    std::optional<double> TryToTargetUnit(double value) const;
    std::optional<double> TryFromTargetUnit(double value) const;

    UnitType unitType;
    double factorB;
    double factorC;
};

} // namespace Domain::EPSG
