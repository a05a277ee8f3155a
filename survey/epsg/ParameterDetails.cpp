#include "survey/epsg/ParameterDetails.h"

#include "survey/epsg/EpsgEntities.h"

namespace Domain::EPSG {

void GetParameterDetails(const CoordinateOperation& operation, std::vector<ParmDetail>& details) {
    details.clear();
    for (const ParameterValue& p : operation.parameters)
        details.push_back({ParameterName(p.parameterCode), p.parameterCode, p.value, p.unit});
}

} // namespace Domain::EPSG
