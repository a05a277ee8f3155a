#include "survey/epsg/Ellipsoid.h"

#include "survey/epsg/UnitOfMeasure.h"

#include <cmath>
#include <optional>

namespace Domain::EPSG {

namespace {

bool AllFinite(std::initializer_list<double> values) {
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The flattening and both axes; fills in the given value that was missing.
bool SolveAxes(Ellipsoid& work) {
    const UnitOfMeasure& unit = *work.unit;
    if (work.workingInverseFlattening != 0.0) {
        work.f = 1.0 / work.workingInverseFlattening;
        if (work.a == 0.0) {
            work.a = work.b / (1.0 - work.f);
            const auto given = unit.TryFromTargetUnit(work.a);
            work.semiMajorAxis = given.value_or(0.0);
            work.semiMajorAxisFilledIn = true;
            return given.has_value();
        }
        if (work.b == 0.0) {
            work.b = work.a * (1.0 - work.f);
            const auto given = unit.TryFromTargetUnit(work.b);
            work.semiMinorAxis = given.value_or(0.0);
            work.semiMinorAxisFilledIn = true;
            return given.has_value();
        }
        return true;
    }
    if (work.a != work.b) {
        work.f = 1.0 - work.b / work.a;
        work.workingInverseFlattening = 1.0 / work.f;
    } else {
        work.f = 0.0;
    }
    work.inverseFlattening = work.workingInverseFlattening;
    work.inverseFlatteningFilledIn = true;
    return true;
}

void SolveEccentricities(Ellipsoid& work) {
    const double a2 = work.a * work.a;
    work.e2 = (a2 - work.b * work.b) / a2;
    work.e = std::sqrt(work.e2);
    work.secondE2 = work.e2 / (1.0 - work.e2);
    work.n = work.workingInverseFlattening == 0.0 ? 0.0 : 1.0 / (2.0 * work.workingInverseFlattening - 1.0);
    const double root = std::sqrt(1.0 - work.e2);
    work.e1 = (1.0 - root) / (1.0 + root);
}

} // namespace

bool Ellipsoid::Derive() {
    if (!unit)
        return false;
    if (derived)
        return true;
    // Everything is worked out on a copy, so a failure leaves this ellipsoid exactly as it was.
    Ellipsoid work = *this;
    const auto a0 = unit->TryToTargetUnit(semiMajorAxis);
    const auto b0 = unit->TryToTargetUnit(semiMinorAxis);
    if (!a0 || !b0)
        return false;
    work.a = *a0;
    work.b = *b0;
    work.workingInverseFlattening = inverseFlattening;
    const bool noInverseFlattening = work.workingInverseFlattening == 0.0;
    if ((work.a == 0.0 && work.b == 0.0) || ((work.a == 0.0 || work.b == 0.0) && noInverseFlattening))
        return false;
    if (!SolveAxes(work))
        return false;
    SolveEccentricities(work);
    if (!AllFinite({work.a, work.b, work.f, work.workingInverseFlattening, work.e, work.e2, work.secondE2,
                    work.n, work.e1, work.semiMajorAxis, work.semiMinorAxis, work.inverseFlattening}) ||
        work.e2 < 0.0)
        return false;
    work.derived = true;
    *this = work;
    return true;
}

} // namespace Domain::EPSG
