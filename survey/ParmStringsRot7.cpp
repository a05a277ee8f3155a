#include "survey/ParmStringsRot7.h"

#include "app/AppDefinitions.h"
#include "utils/FieldFormat.h"

namespace Domain {

namespace {

void Negate(HelmertParameters& p) {
    for (double* v : {&p.dX, &p.dY, &p.dZ, &p.rX, &p.rY, &p.rZ, &p.scale})
        *v = -*v;
}

std::string Rotations(const HelmertParameters& p) {
    std::string text;
    for (const double r : {p.rX, p.rY, p.rZ})
        text += Utils::FormatFixed(r * App::ArcSecondsPerRadian, 6, 3);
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
    standard = Utils::FormatFixed(p.dX, 6, 1) + Utils::FormatFixed(p.dY, 6, 1) +
               Utils::FormatFixed(p.dZ, 6, 1) + Rotations(p) + Utils::FormatFixed(p.scale, 10, 7);
    wide = Utils::FormatFixed(p.dX, 8, 3) + Utils::FormatFixed(p.dY, 8, 3) + Utils::FormatFixed(p.dZ, 8, 3) +
           Rotations(p) + Utils::FormatFixed(p.scale, 6, 3);
}

} // namespace Domain
