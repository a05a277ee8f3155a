#pragma once

#include <array>
#include <string>
#include <string_view>

// The vocabulary of the EPSG Geodetic Parameter Dataset: the kinds of its entities, and the names of the
// coordinate operation parameters that the survey header writers print.
namespace Domain::EPSG {

// Index of an entity kind in EntityTypeNames and EntityTypeShortNames.
enum class EntityType : int {
    Area,
    CoordinateAxis,
    CoordinateAxisName,
    CoordinateOperation,
    CoordinateOperationMethod,
    CoordinateOperationParameter,
    CoordinateOperationParameterValue,
    CoordinateReferenceSystem,
    CoordinateSystem,
    Datum,
    DatumEnsembleMember,
    Ellipsoid,
    Extent,
    PrimeMeridian,
    Scope,
    UnitOfMeasure,
    Usage,
};

inline constexpr std::array<std::string_view, 17> EntityTypeNames = {
    "Area",
    "Coordinate Axis",
    "Coordinate Axis Name",
    "Coordinate Operation",
    "Coordinate Operation Method",
    "Coordinate Operation Parameter",
    "Coordinate Operation Parameter Value",
    "Coordinate Reference System",
    "Coordinate System",
    "Datum",
    "DatumEnsembleMember",
    "Ellipsoid",
    "Extent",
    "Prime Meridian",
    "Scope",
    "Unit of Measure",
    "Usage",
};

inline constexpr std::array<std::string_view, 17> EntityTypeShortNames = {
    "Area",
    "CoordAxis",
    "CoordAxisName",
    "CoordOp",
    "CoordOpMethod",
    "CoordOpParm",
    "CoordOpParmVal",
    "CRS",
    "CoordSys",
    "Datum",
    "DatumEnsembleMember",
    "Ellipsoid",
    "Extent",
    "PM",
    "Scope",
    "UOM",
    "Usage",
};

// Operation type codes: the index in OperationTypeNames.
enum OperationType : int {
    ConversionOperation = 0,
    TransformationOperation = 1,
    ConcatenatedOperation = 2,
};

inline constexpr std::array<std::string_view, 3> OperationTypeNames = {"conversion", "transformation",
                                                                       "concatenated operation"};

inline constexpr std::array<std::string_view, 12> CoordinateSystemTypeNames = {
    "cartesian", "oblique cartesian", "projected",    "ellipsoidal", "spherical", "gravity-related",
    "polar",     "cylindrical",       "multi-linear", "vertical",    "ordinal",   "affine",
};

inline constexpr std::array<std::string_view, 9> CrsTypeNames = {
    "compound", "engineering", "geocentric", "geographic 2D", "geographic 3D",
    "image",    "projected",   "vertical",   "derived",
};

inline constexpr std::array<std::string_view, 5> DatumTypeNames = {"geodetic", "vertical", "engineering",
                                                                   "ensemble", "dynamic geodetic"};

// Unit type codes: the index in UnitTypeNames.
enum class UnitType : int {
    Length,
    Angle,
    Scale,
    Time,
    Other,
};

inline constexpr std::array<std::string_view, 5> UnitTypeNames = {"length", "angle", "scale", "time",
                                                                  "other"};

// The dataset's name of a coordinate operation parameter; empty for a code this table does not hold.
std::string ParameterName(int parameterCode);

// A dataset version label without the authority words "EPSG", "IOGP", "OGP", "USER" and the brackets:
// "IOGP (EPSG) 12.047" gives "12.047".
std::string StripAuthorityPrefix(std::string_view versionText);

} // namespace Domain::EPSG
