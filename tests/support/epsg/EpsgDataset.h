#pragma once

#include "db/SQLite.h"
#include "survey/epsg/EpsgEntities.h"
#include "survey/epsg/Projection.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace EpsgTest {

// The EPSG dataset as Debian's proj-data ships it, in PROJ's SQLite layout.
inline constexpr const char* ProjDbPath = "/usr/share/proj/proj.db";

// Builds EPSG model entities from the dataset on request, with everything they refer to, and owns them.
// Units get the dataset's factor as factor B and 1 as factor C; sexagesimal units have neither. A projected
// CRS's projection is one of the test projections (TestProjections.h). A code the dataset does not hold, or
// a value the loader cannot convert, throws std::runtime_error.
class EpsgDataset {
public:
    explicit EpsgDataset(const std::string& path = ProjDbPath);

    const Domain::EPSG::UnitOfMeasure* GetUnit(int code);
    Domain::EPSG::Ellipsoid* GetEllipsoid(int code);
    const Domain::EPSG::GeodeticDatum* GetDatum(int code);
    const Domain::EPSG::CoordinateSystem* GetCoordinateSystem(int code);
    // A geodetic or projected CRS.
    const Domain::EPSG::Crs* GetCrs(int code);
    // A conversion or a Helmert transformation.
    const Domain::EPSG::CoordinateOperation* GetOperation(int code);
    // The projection of a projected CRS.
    const Domain::EPSG::Projection* GetProjection(int crsCode);

    // For tests that ask the dataset directly: the first row's columns as texts (REAL columns through
    // quote(), so that they read back exactly), none when there is no row.
    std::optional<std::vector<std::string>> Row(const std::string& sql);
    std::vector<std::vector<std::string>> Rows(const std::string& sql);

private:
    const Domain::EPSG::OperationMethod* GetMethod(int code);
    std::unique_ptr<Domain::EPSG::CoordinateOperation> LoadConversion(int code);
    std::unique_ptr<Domain::EPSG::CoordinateOperation> LoadHelmert(int code);
    std::unique_ptr<Domain::EPSG::Crs> LoadCrs(int code);

    DB::SQLite db;
    std::map<int, std::unique_ptr<Domain::EPSG::UnitOfMeasure>> units;
    std::map<int, std::unique_ptr<Domain::EPSG::Ellipsoid>> ellipsoids;
    std::map<int, std::unique_ptr<Domain::EPSG::GeodeticDatum>> datums;
    std::map<int, std::unique_ptr<Domain::EPSG::CoordinateSystem>> coordinateSystems;
    std::map<int, std::unique_ptr<Domain::EPSG::Crs>> crss;
    std::map<int, std::unique_ptr<Domain::EPSG::OperationMethod>> methods;
    std::map<int, std::unique_ptr<Domain::EPSG::CoordinateOperation>> operations;
    std::map<int, std::unique_ptr<Domain::EPSG::Projection>> projections;
};

// A REAL column read through quote(): the value, or none for NULL.
std::optional<double> RealValue(const std::string& text);

} // namespace EpsgTest
