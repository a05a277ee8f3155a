#pragma once

#include <string>
#include <vector>

namespace Domain {

namespace EPSG {
class CoordinateOperation;
class Crs;
class Projection;
} // namespace EPSG

// What the geodetic header records of the UKOOA formats describe. The EPSG objects are not owned and any of
// them may be absent; their owner keeps them alive while the header is written.
struct UkooaGeodeticData {
    const EPSG::Crs* surveyDatum = nullptr; // the geodetic CRS as surveyed; its datum leads to the ellipsoid
    const EPSG::CoordinateOperation* surveyTransformation = nullptr; // between the survey datum and WGS 84
    const EPSG::Crs* plotDatum = nullptr;
    const EPSG::CoordinateOperation* plotTransformation = nullptr; // between the plot datum and WGS 84
    const EPSG::Crs* projectedCrs = nullptr; // its conversion gives the projection method and name
    const EPSG::Projection* projection = nullptr;
    const EPSG::CoordinateOperation* binGrid = nullptr; // P6/98 bin grid
    double binGridNodeI = 0.0;                          // node at which the bin grid's scale factor applies
    double binGridNodeJ = 0.0;
    std::vector<const EPSG::CoordinateOperation*> transformations; // described in the header's comments
    double gridUnitFactor = 1.0;                                   // grid unit to metres
    std::string verticalDatumName;
    std::string verticalDatumText;
    std::vector<std::string> comments; // written after the vertical datum record
    std::string heightUnitName;
    double heightUnitFactor = 1.0;
    // Grid values are given in metres: the grid unit is described as metric and the grid origin is
    // multiplied by gridUnitFactor.
    bool convertToMetres = false;
    bool centimetres = false; // with convertToMetres, the metric unit is the centimetre
};

} // namespace Domain
