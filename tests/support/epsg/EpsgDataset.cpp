#include "tests/support/epsg/EpsgDataset.h"

#include "tests/support/epsg/TestProjections.h"
#include "utils/StringUtils.h"

#include <cmath>
#include <stdexcept>

namespace EpsgTest {

using namespace Domain::EPSG;

namespace {

constexpr const char* Epsg = "auth_name = 'EPSG' AND code = ";

std::string Where(int code) {
    return std::string(" WHERE ") + Epsg + "'" + std::to_string(code) + "'";
}

int IntValue(const std::string& text) {
    return Utils::ToInt(text, 0);
}

UnitType UnitTypeOf(const std::string& type) {
    for (size_t k = 0; k < UnitTypeNames.size(); ++k)
        if (UnitTypeNames[k] == type)
            return static_cast<UnitType>(k);
    return UnitType::Other;
}

CrsType CrsTypeOf(const std::string& type) {
    for (size_t k = 0; k < CrsTypeNames.size(); ++k)
        if (CrsTypeNames[k] == type)
            return static_cast<CrsType>(k);
    return CrsType::Derived;
}

template <typename T>
T* Remember(std::map<int, std::unique_ptr<T>>& cache, int code, std::unique_ptr<T> entity) {
    return cache.emplace(code, std::move(entity)).first->second.get();
}

[[noreturn]] void Missing(const std::string& what, int code) {
    throw std::runtime_error("EPSG " + what + " " + std::to_string(code) + " is not in the dataset");
}

} // namespace

std::optional<double> RealValue(const std::string& text) {
    if (text == "NULL" || text.empty())
        return std::nullopt;
    const double value = Utils::ToDouble(text, std::nan(""));
    if (std::isnan(value))
        throw std::runtime_error("not a number: " + text);
    return value;
}

EpsgDataset::EpsgDataset(const std::string& path) : db(path, DB::SQLite::ReadOnly) {}

std::vector<std::vector<std::string>> EpsgDataset::Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    const auto result = db.ExecuteQuery(sql);
    if (!result)
        return rows;
    do {
        std::vector<std::string>& row = rows.emplace_back();
        for (int column = 0; column < result->ColumnCount(); ++column)
            row.push_back(result->GetText(column));
    } while (result->Next());
    return rows;
}

std::optional<std::vector<std::string>> EpsgDataset::Row(const std::string& sql) {
    auto rows = Rows(sql);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

const UnitOfMeasure* EpsgDataset::GetUnit(int code) {
    if (const auto found = units.find(code); found != units.end())
        return found->second.get();
    const auto row = Row("SELECT name, type, quote(conv_factor) FROM unit_of_measure" + Where(code));
    if (!row)
        Missing("unit", code);
    const double factor = RealValue((*row)[2]).value_or(0.0);
    return Remember(units, code,
                    std::make_unique<UnitOfMeasure>(code, (*row)[0], UnitTypeOf((*row)[1]), factor, 1.0));
}

Ellipsoid* EpsgDataset::GetEllipsoid(int code) {
    if (const auto found = ellipsoids.find(code); found != ellipsoids.end())
        return found->second.get();
    const auto row =
        Row("SELECT name, quote(semi_major_axis), quote(semi_minor_axis), quote(inv_flattening), "
            "uom_code FROM ellipsoid" +
            Where(code));
    if (!row)
        Missing("ellipsoid", code);
    const auto& r = *row;
    return Remember(ellipsoids, code,
                    std::make_unique<Ellipsoid>(code, r[0], RealValue(r[1]).value_or(0.0),
                                                RealValue(r[2]).value_or(0.0), RealValue(r[3]).value_or(0.0),
                                                GetUnit(IntValue(r[4]))));
}

const GeodeticDatum* EpsgDataset::GetDatum(int code) {
    if (const auto found = datums.find(code); found != datums.end())
        return found->second.get();
    const auto row = Row("SELECT name, ellipsoid_code FROM geodetic_datum" + Where(code));
    if (!row)
        Missing("datum", code);
    return Remember(datums, code,
                    std::make_unique<GeodeticDatum>(code, (*row)[0], GetEllipsoid(IntValue((*row)[1]))));
}

const CoordinateSystem* EpsgDataset::GetCoordinateSystem(int code) {
    if (const auto found = coordinateSystems.find(code); found != coordinateSystems.end())
        return found->second.get();
    const auto row = Row("SELECT type FROM coordinate_system" + Where(code));
    if (!row)
        Missing("coordinate system", code);
    std::vector<CoordinateAxis> axes;
    for (const auto& axis : Rows("SELECT code, name, uom_code FROM axis WHERE auth_name = 'EPSG' AND "
                                 "coordinate_system_code = '" +
                                 std::to_string(code) + "' ORDER BY coordinate_system_order"))
        axes.emplace_back(IntValue(axis[0]), axis[1], axis[2].empty() ? nullptr : GetUnit(IntValue(axis[2])));
    return Remember(coordinateSystems, code,
                    std::make_unique<CoordinateSystem>(code, (*row)[0], std::move(axes)));
}

std::unique_ptr<Crs> EpsgDataset::LoadCrs(int code) {
    if (const auto row =
            Row("SELECT name, type, coordinate_system_code, datum_code FROM geodetic_crs" + Where(code))) {
        auto crs = std::make_unique<Crs>(code, (*row)[0], CrsTypeOf((*row)[1]));
        crs->coordinateSystem = GetCoordinateSystem(IntValue((*row)[2]));
        crs->datum = GetDatum(IntValue((*row)[3]));
        return crs;
    }
    const auto row =
        Row("SELECT name, coordinate_system_code, geodetic_crs_code, conversion_code FROM projected_crs" +
            Where(code));
    if (!row)
        Missing("CRS", code);
    auto crs = std::make_unique<Crs>(code, (*row)[0], CrsType::Projected);
    crs->coordinateSystem = GetCoordinateSystem(IntValue((*row)[1]));
    crs->baseCrs = GetCrs(IntValue((*row)[2]));
    crs->conversion = GetOperation(IntValue((*row)[3]));
    return crs;
}

const Crs* EpsgDataset::GetCrs(int code) {
    if (const auto found = crss.find(code); found != crss.end())
        return found->second.get();
    return Remember(crss, code, LoadCrs(code));
}

const OperationMethod* EpsgDataset::GetMethod(int code) {
    if (const auto found = methods.find(code); found != methods.end())
        return found->second.get();
    auto row = Row("SELECT name FROM conversion_method" + Where(code));
    if (!row)
        row = Row("SELECT name FROM coordinate_operation_method" + Where(code));
    if (!row)
        Missing("method", code);
    return Remember(methods, code, std::make_unique<OperationMethod>(code, (*row)[0]));
}

std::unique_ptr<CoordinateOperation> EpsgDataset::LoadConversion(int code) {
    std::string columns = "name, method_code";
    for (int k = 1; k <= 7; ++k) {
        const std::string p = "param" + std::to_string(k);
        columns += ", " + p + "_code, quote(" + p + "_value), " + p + "_uom_code";
    }
    const auto row = Row("SELECT " + columns + " FROM conversion_table" + Where(code));
    if (!row)
        return nullptr;
    const auto& r = *row;
    auto operation =
        std::make_unique<CoordinateOperation>(code, r[0], ConversionOperation, GetMethod(IntValue(r[1])));
    for (size_t k = 2; k + 2 < r.size(); k += 3)
        if (!r[k].empty())
            operation->parameters.push_back(
                {IntValue(r[k]), RealValue(r[k + 1]).value_or(0.0), GetUnit(IntValue(r[k + 2]))});
    return operation;
}

std::unique_ptr<CoordinateOperation> EpsgDataset::LoadHelmert(int code) {
    const auto row =
        Row("SELECT name, method_code, source_crs_code, target_crs_code, quote(tx), quote(ty), quote(tz), "
            "translation_uom_code, quote(rx), quote(ry), quote(rz), rotation_uom_code, "
            "quote(scale_difference), scale_difference_uom_code FROM helmert_transformation_table" +
            Where(code));
    if (!row)
        return nullptr;
    const auto& r = *row;
    auto operation =
        std::make_unique<CoordinateOperation>(code, r[0], TransformationOperation, GetMethod(IntValue(r[1])));
    operation->source = GetCrs(IntValue(r[2]));
    operation->target = GetCrs(IntValue(r[3]));
    // Columns 4 to 6 are the translations (8605 to 8607), 8 to 10 the rotations (8608 to 8610), 12 the scale.
    const auto add = [&](size_t column, int parameterCode, size_t unitColumn) {
        if (const auto value = RealValue(r[column]))
            operation->parameters.push_back({parameterCode, *value, GetUnit(IntValue(r[unitColumn]))});
    };
    for (int k = 0; k < 3; ++k) {
        add(4 + k, 8605 + k, 7);
        add(8 + k, 8608 + k, 11);
    }
    add(12, 8611, 13);
    return operation;
}

const CoordinateOperation* EpsgDataset::GetOperation(int code) {
    if (const auto found = operations.find(code); found != operations.end())
        return found->second.get();
    auto operation = LoadConversion(code);
    if (!operation)
        operation = LoadHelmert(code);
    if (!operation)
        Missing("operation", code);
    return Remember(operations, code, std::move(operation));
}

const Projection* EpsgDataset::GetProjection(int crsCode) {
    if (const auto found = projections.find(crsCode); found != projections.end())
        return found->second.get();
    const Crs* crs = GetCrs(crsCode);
    if (!crs->conversion || !crs->Datum())
        throw std::runtime_error("EPSG " + std::to_string(crsCode) + " is not a projected CRS");
    std::map<int, double> parameters;
    for (const ParameterValue& p : crs->conversion->parameters) {
        const auto value = p.unit->TryToTargetUnit(p.value);
        if (!value)
            throw std::runtime_error("EPSG " + std::to_string(crsCode) + ": parameter " +
                                     std::to_string(p.parameterCode) + " cannot be converted");
        parameters[p.parameterCode] = *value;
    }
    Ellipsoid* ellipsoid = crs->Datum()->ellipsoid;
    if (!ellipsoid->Derive())
        throw std::runtime_error("EPSG " + std::to_string(crsCode) + ": the ellipsoid cannot be derived");
    auto projection = MakeProjection(crs->conversion->method->Code(), *ellipsoid, std::move(parameters));
    projection->crs = crs;
    return Remember(projections, crsCode, std::move(projection));
}

} // namespace EpsgTest
