#include "survey/ParmStringsRot7.h"

#include "app/AppDefinitions.h"
#include "survey/UkooaRecordText.h"

namespace Domain {

namespace {

void Negate(HelmertParameters& p) {
    for (double* v : {&p.dX, &p.dY, &p.dZ, &p.rX, &p.rY, &p.rZ, &p.scale})
        *v = -*v;
}

// A value too wide for its columns loses decimals rather than pushing the values after it along: the record
// would cut the last one.
std::string Field(double value, int width, int decimals) {
    return UkooaRecordText::FittedFixed(value, width, decimals);
}

std::string Rotations(const HelmertParameters& p) {
    std::string text;
    for (const double r : {p.rX, p.rY, p.rZ})
        text += Field(r * App::ArcSecondsPerRadian, 6, 3);
    return text;
}

} // namespace

ParmStringsRot7::ParmStringsRot7(bool available, bool negate, HelmertParameters& parameters) {
    if (!available) {
        standard = wide = NotAvailable;
        return;
    }
    if (negate)
        Negate(parameters);
    const HelmertParameters& p = parameters;
    standard =
        Field(p.dX, 6, 1) + Field(p.dY, 6, 1) + Field(p.dZ, 6, 1) + Rotations(p) + Field(p.scale, 10, 7);
    wide = Field(p.dX, 8, 3) + Field(p.dY, 8, 3) + Field(p.dZ, 8, 3) + Rotations(p) + Field(p.scale, 6, 3);
}

} // namespace Domain
