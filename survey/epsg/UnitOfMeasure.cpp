#include "survey/epsg/UnitOfMeasure.h"

#include "utils/MathUtils.h"

#include <cmath>

namespace Domain::EPSG {

namespace {

constexpr double RadiansPerDegree = 0.017453292519943295;
constexpr double DegreesPerRadian = 57.29577951308232;

enum class UnitKind { Degrees, SexagesimalDMS, SexagesimalDM, SexagesimalDMSs, Coefficient, Factors };

UnitKind KindOf(int code) {
    switch (code) {
    case 9107:
    case 9108:
    case 9115:
    case 9116:
    case 9117:
    case 9118:
    case 9119:
    case 9120:
        return UnitKind::Degrees;
    case 9110:
        return UnitKind::SexagesimalDMS;
    case 9111:
        return UnitKind::SexagesimalDM;
    case 9121:
        return UnitKind::SexagesimalDMSs;
    case 9203:
        return UnitKind::Coefficient;
    default:
        return UnitKind::Factors;
    }
}

// Whole degrees, minutes and seconds of a sexagesimal value, each carrying the value's sign.
struct Sexagesimal {
    double degrees = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;

    bool Valid() const { return std::fabs(minutes) < 60.0 && std::fabs(seconds) < 60.0; }
    double Radians() const { return (degrees + minutes / 60.0 + seconds / 3600.0) * RadiansPerDegree; }
};

double Fraction(double x) {
    return x - std::trunc(x);
}

// DDD.MMSSsss
Sexagesimal SplitDMS(double v) {
    Sexagesimal s;
    s.degrees = std::trunc(v);
    const double x = Utils::RoundTo(Fraction(v) * 100.0, 9);
    s.minutes = std::trunc(x);
    s.seconds = Utils::RoundTo(Fraction(x), 7) * 100.0;
    return s;
}

// DDD.MMm
Sexagesimal SplitDM(double v) {
    Sexagesimal s;
    s.degrees = std::trunc(v);
    s.minutes = Utils::RoundTo(Fraction(v), 9) * 100.0;
    return s;
}

// DDDMM.SSsss
Sexagesimal SplitDMSs(double v) {
    Sexagesimal s;
    const double x = Utils::RoundTo(std::trunc(v) / 100.0, 9);
    s.degrees = std::trunc(x);
    s.minutes = Utils::RoundTo(Fraction(x), 9) * 100.0;
    s.seconds = Utils::RoundTo(Fraction(v), 9) * 100.0;
    return s;
}

std::optional<Sexagesimal> Split(UnitKind kind, double v) {
    switch (kind) {
    case UnitKind::SexagesimalDMS:
        return SplitDMS(v);
    case UnitKind::SexagesimalDM:
        return SplitDM(v);
    case UnitKind::SexagesimalDMSs:
        return SplitDMSs(v);
    default:
        return std::nullopt;
    }
}

void CarryMinutes(Sexagesimal& s) {
    if (s.minutes >= 60.0) {
        s.minutes = 0.0;
        s.degrees += 1.0;
    }
}

// Whole degrees and minutes of |degrees|, the minutes rounded to the decimals that the text holds and carried
// so that they never read 60.
Sexagesimal CarriedMinutes(double degrees, int minuteDecimals) {
    Sexagesimal s;
    const double d = std::fabs(degrees);
    s.degrees = std::trunc(d);
    s.minutes = Utils::RoundTo(Utils::RoundTo(Fraction(d), 9) * 60.0, minuteDecimals);
    CarryMinutes(s);
    return s;
}

// Whole degrees, whole minutes and seconds of |degrees|, the seconds rounded to the decimals that the text
// holds and carried, so that neither the seconds nor the minutes ever read 60.
Sexagesimal CarriedSeconds(double degrees, int secondDecimals) {
    Sexagesimal s;
    const double d = std::fabs(degrees);
    s.degrees = std::trunc(d);
    const double m = Utils::RoundTo(Fraction(d), 9) * 60.0;
    s.minutes = std::trunc(m);
    s.seconds = Utils::RoundTo(Utils::RoundTo(Fraction(m), 7) * 60.0, secondDecimals);
    if (s.seconds >= 60.0) {
        s.seconds = 0.0;
        s.minutes += 1.0;
    }
    CarryMinutes(s);
    return s;
}

double FromRadiansSexagesimal(UnitKind kind, double r) {
    const double d = Utils::RoundTo(r * DegreesPerRadian, 9);
    const double sign = d < 0 ? -1.0 : 1.0;
    switch (kind) {
    case UnitKind::SexagesimalDMS: {
        const Sexagesimal s = CarriedSeconds(d, 5);
        return sign * Utils::RoundTo(s.degrees + s.minutes / 100.0 + s.seconds / 10000.0, 9);
    }
    case UnitKind::SexagesimalDM: {
        const Sexagesimal s = CarriedMinutes(d, 7);
        return sign * Utils::RoundTo(s.degrees + s.minutes / 100.0, 9);
    }
    default: {
        // Radians keep the seconds to about 5e-6 (the degrees are rounded to 9 decimals first), so the
        // DMS.s text carries no more decimals of seconds than the DMS one.
        const Sexagesimal s = CarriedSeconds(d, 5);
        return sign * Utils::RoundTo(s.degrees * 100.0 + s.minutes + s.seconds / 100.0, 9);
    }
    }
}

} // namespace

double UnitOfMeasure::ToTargetUnit(double value) const {
    const UnitKind kind = KindOf(Code());
    switch (kind) {
    case UnitKind::Degrees:
        return value * RadiansPerDegree;
    case UnitKind::Coefficient:
        return value;
    case UnitKind::Factors:
        return factorC == 0.0 ? 0.0 : value * factorB / factorC;
    default:
        return Split(kind, value)->Radians();
    }
}

double UnitOfMeasure::FromTargetUnit(double value) const {
    const UnitKind kind = KindOf(Code());
    switch (kind) {
    case UnitKind::Degrees:
        return value * DegreesPerRadian;
    case UnitKind::Coefficient:
        return value;
    case UnitKind::Factors:
        return factorB == 0.0 ? 0.0 : value * factorC / factorB;
    default:
        return FromRadiansSexagesimal(kind, value) + 0.0;
    }
}

std::optional<double> UnitOfMeasure::TryToTargetUnit(double value) const {
    const UnitKind kind = KindOf(Code());
    if (!std::isfinite(value) || (kind == UnitKind::Factors && factorC == 0.0))
        return std::nullopt;
    if (const auto parts = Split(kind, value); parts && !parts->Valid())
        return std::nullopt;
    const double result = ToTargetUnit(value);
    return std::isfinite(result) ? std::optional<double>(result) : std::nullopt;
}

std::optional<double> UnitOfMeasure::TryFromTargetUnit(double value) const {
    if (!std::isfinite(value) || (KindOf(Code()) == UnitKind::Factors && factorB == 0.0))
        return std::nullopt;
    const double result = FromTargetUnit(value);
    return std::isfinite(result) ? std::optional<double>(result) : std::nullopt;
}

} // namespace Domain::EPSG
