#pragma once

#include <string>
#include <vector>

namespace Domain::EPSG {

class CoordinateOperation;
class UnitOfMeasure;

// One parameter of a coordinate operation as plain data, for header records that list them.
struct ParmDetail {
    std::string name; // ParameterName of the code; empty for a code that table does not hold
    int code = 0;
    double value = 0.0;                  // as stored, in its own unit
    const UnitOfMeasure* unit = nullptr; // shared, not owned
};

// Replaces the list's contents by the operation's parameters, in the operation's order.
void GetParameterDetails(const CoordinateOperation& operation, std::vector<ParmDetail>& details);

} // namespace Domain::EPSG
