#include "survey/DatumTransformationComments.h"

#include "app/AppDefinitions.h"
#include "survey/epsg/CoordinateOperations.h"
#include "survey/epsg/EpsgEntities.h"
#include "utils/FieldFormat.h"

#include <algorithm>

namespace Domain {

namespace {

using Lines = std::vector<std::string>;

constexpr double PartsPerMillion = 1'000'000.0;

std::string HelmertValues(const HelmertParameters& p) {
    std::string text = Utils::FormatFixed(p.dX, 6, 1) + " " + Utils::FormatFixed(p.dY, 6, 1) + " " +
                       Utils::FormatFixed(p.dZ, 6, 1);
    for (const double r : {p.rX, p.rY, p.rZ})
        text += " " + Utils::FormatFixed(r * App::ArcSecondsPerRadian, 6, 3);
    return text + " " + Utils::FormatFixed(p.scale * PartsPerMillion, 10, 7);
}

void AddHelmert(const EPSG::CoordinateOperation& operation, Lines& lines, Lines& problems) {
    lines.push_back("Rotation convention: " + EPSG::Entity::GetName(operation.method));
    lines.push_back(R"(    dX     dY     dZ    rX"    rY"    rZ" scale(ppm))");
    const auto values = EPSG::TryGetHelmertParameters(operation, problems);
    lines.push_back(values ? HelmertValues(*values) : std::string("N/A"));
}

std::string Coefficients(const double* values) {
    std::string text;
    for (int k = 0; k < 5; ++k)
        text += (k ? " " : "") + Utils::FormatScientific(values[k], 6, true);
    return text;
}

void AddPolynomial(const EPSG::CoordinateOperation& operation, Lines& lines) {
    static constexpr const char* Headings[] = {
        "A0            A1            A2            A3            A4",
        "A5            A6            A7            A8            A9",
        "A10           A11           A12           A13           A14",
    };
    lines.push_back("Transformation type: " + EPSG::Entity::GetName(operation.method));
    const PolynomialCoefficients coefficients = EPSG::GetPolynomialCoefficients(operation);
    for (int row = 0; row < PolynomialCoefficients::Rows; ++row) {
        lines.push_back(std::string(row == 0 ? "Latitude" : "Longitude") + " constants:");
        for (int block = 0; block < 3; ++block) {
            lines.push_back(Headings[block]);
            lines.push_back(Coefficients(&coefficients.values[row][block * 5]));
        }
    }
}

} // namespace

std::vector<std::string> DatumTransformationComments(const UkooaGeodeticData& data, Lines& problems) {
    Lines lines;
    if (data.surveyDatum && data.surveyDatum->Datum())
        lines.push_back("Survey datum is " + data.surveyDatum->Datum()->Name());
    for (const EPSG::CoordinateOperation* operation : data.transformations) {
        if (!operation || operation->operationType == EPSG::ConversionOperation || EPSG::IsKind2(*operation))
            continue;
        if (operation->source && operation->target) {
            const std::string ends = "Datum transformation from " + operation->source->Name() + " to " +
                                     operation->target->Name() + ":";
            if (std::find(lines.begin(), lines.end(), ends) != lines.end())
                continue;
            lines.push_back(ends);
        }
        if (EPSG::IsHelmertMethod(operation->method))
            AddHelmert(*operation, lines, problems);
        else if (EPSG::IsMethod9651(operation->method))
            AddPolynomial(*operation, lines);
        else
            lines.push_back("Transformation type: " + EPSG::Entity::GetName(operation->method));
    }
    return lines;
}

} // namespace Domain
