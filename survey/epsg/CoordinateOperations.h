#pragma once

#include "survey/DomainDefinitions.h"
#include "survey/epsg/EpsgEntities.h"

#include <optional>
#include <string>
#include <vector>

// What the survey header writers read from a coordinate operation: its kind, its method, and its parameters
// as a seven-parameter shift or as polynomial coefficients.
namespace Domain::EPSG {

// A concatenated operation (operation type 2).
bool IsKind2(const CoordinateOperation& operation);
// The geocentric translation, position vector and coordinate frame methods: 1031, 1035, 1037, 1038, 9603,
// 9606 and 9607. False for none.
bool IsHelmertMethod(const Entity* method);
// The polynomial method 9651. False for none.
bool IsMethod9651(const Entity* method);

// The seven values of a Helmert operation: translations in metres, rotations in radians, the scale
// difference as a plain ratio (a part per million gives 1e-6). All zero for another method; a parameter the
// record has no place for is skipped, a code met twice keeps its last value, and a value whose unit cannot
// be converted counts as 0. Use TryGetHelmertParameters where a wrong value must not pass unseen.
HelmertParameters GetHelmertParameters(const CoordinateOperation& operation);

// The same values, or none when they cannot all be known: the method is no Helmert method, a value's unit
// cannot be converted, a translation is missing, or some but not all of the rotations and the scale are
// given (an operation that gives none of them is a translation and leaves them 0). Each reason is added to
// `problems` as a text naming the operation.
std::optional<HelmertParameters> TryGetHelmertParameters(const CoordinateOperation& operation,
                                                         std::vector<std::string>& problems);

// The coefficients of a method-9651 operation, copied unchanged (no unit conversion) by parameter code into
// row 0 (A, latitude) and row 1 (B, longitude); all zero for another method. Terms the operation does not
// give stay 0.
PolynomialCoefficients GetPolynomialCoefficients(const CoordinateOperation& operation);

} // namespace Domain::EPSG
