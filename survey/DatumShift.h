#pragma once

#include "survey/DomainDefinitions.h"

#include <string>
#include <vector>

namespace Domain {

namespace EPSG {
class CoordinateOperation;
class Crs;
} // namespace EPSG

// The seven-parameter shift between a datum and WGS 84 as the UKOOA headers print it: translations in
// metres, rotations in radians, the scale in parts per million.
struct DatumShift {
    bool available = false;
    bool negate = false; // the operation runs from WGS 84 to the datum: print it with the opposite signs
    HelmertParameters values;
};

// All zero for a WGS 84 datum. Otherwise the values of a Helmert transformation, available only when all of
// them are known and the operation, where it names its ends, runs between that datum and WGS 84 (either
// way). Why a given transformation could not be used is added to `problems`; a missing transformation, or
// one of another method, is not a problem but a shift that is not available.
DatumShift ShiftToWgs84(const EPSG::Crs* datum, const EPSG::CoordinateOperation* transformation,
                        std::vector<std::string>& problems);

} // namespace Domain
