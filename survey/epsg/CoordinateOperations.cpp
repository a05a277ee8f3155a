#include "survey/epsg/CoordinateOperations.h"

#include <algorithm>
#include <array>

namespace Domain::EPSG {

namespace {

constexpr std::array<int, 7> HelmertMethods = {1031, 1035, 1037, 1038, 9603, 9606, 9607};

constexpr int TranslationCodes[] = {8605, 8606, 8607};
constexpr int RotationAndScaleCodes[] = {8608, 8609, 8610, 8611};

// The place of a parameter in the record; null for a code it has no place for.
double* HelmertSlot(HelmertParameters& p, int code) {
    switch (code) {
    case 8605:
        return &p.dX;
    case 8606:
        return &p.dY;
    case 8607:
        return &p.dZ;
    case 8608:
        return &p.rX;
    case 8609:
        return &p.rY;
    case 8610:
        return &p.rZ;
    case 8611:
        return &p.scale;
    default:
        return nullptr;
    }
}

// Polynomial coefficient codes by term, row 0 (A) and row 1 (B).
constexpr int PolynomialCodes[PolynomialCoefficients::Rows][PolynomialCoefficients::Terms] = {
    {8623, 8716, 8717, 8718, 8719, 8720, 8721, 8722, 8723, 8632, 8633, 8634, 8635, 8636, 8637},
    {8639, 8724, 8725, 8726, 8643, 8644, 8645, 8646, 8647, 8648, 8649, 8650, 8651, 8652, 8653},
};

bool Gives(const CoordinateOperation& operation, int code) {
    return std::any_of(operation.parameters.begin(), operation.parameters.end(),
                       [code](const ParameterValue& p) { return p.parameterCode == code; });
}

std::string Described(int code) {
    return ParameterName(code) + " (" + std::to_string(code) + ")";
}

void ReportMissing(const CoordinateOperation& operation, std::vector<std::string>& problems) {
    for (const int code : TranslationCodes)
        if (!Gives(operation, code))
            problems.push_back(operation.Name() + ": " + Described(code) + " is missing");
    const auto given = std::count_if(std::begin(RotationAndScaleCodes), std::end(RotationAndScaleCodes),
                                     [&operation](int code) { return Gives(operation, code); });
    if (given == 0)
        return;
    for (const int code : RotationAndScaleCodes)
        if (!Gives(operation, code))
            problems.push_back(operation.Name() + ": " + Described(code) + " is missing");
}

} // namespace

bool IsKind2(const CoordinateOperation& operation) {
    return operation.operationType == ConcatenatedOperation;
}

bool IsHelmertMethod(const Entity* method) {
    return method &&
           std::find(HelmertMethods.begin(), HelmertMethods.end(), method->Code()) != HelmertMethods.end();
}

bool IsMethod9651(const Entity* method) {
    return method && method->Code() == 9651;
}

HelmertParameters GetHelmertParameters(const CoordinateOperation& operation) {
    HelmertParameters result;
    if (!IsHelmertMethod(operation.method))
        return result;
    for (const ParameterValue& p : operation.parameters)
        if (double* slot = HelmertSlot(result, p.parameterCode))
            *slot = p.unit ? p.unit->ToTargetUnit(p.value) : 0.0;
    return result;
}

std::optional<HelmertParameters> TryGetHelmertParameters(const CoordinateOperation& operation,
                                                         std::vector<std::string>& problems) {
    if (!IsHelmertMethod(operation.method)) {
        problems.push_back(operation.Name() + ": " +
                           (operation.method ? operation.method->Name() : std::string("no method")) +
                           " is not a Helmert method");
        return std::nullopt;
    }
    const size_t before = problems.size();
    ReportMissing(operation, problems);
    HelmertParameters result;
    for (const ParameterValue& p : operation.parameters) {
        double* slot = HelmertSlot(result, p.parameterCode);
        if (!slot)
            continue;
        const auto value = p.unit ? p.unit->TryToTargetUnit(p.value) : std::nullopt;
        if (value)
            *slot = *value;
        else
            problems.push_back(operation.Name() + ": " + Described(p.parameterCode) +
                               " cannot be converted from " +
                               (p.unit ? p.unit->Name() : std::string("no unit")));
    }
    if (problems.size() != before)
        return std::nullopt;
    return result;
}

PolynomialCoefficients GetPolynomialCoefficients(const CoordinateOperation& operation) {
    PolynomialCoefficients result;
    if (!IsMethod9651(operation.method))
        return result;
    for (const ParameterValue& p : operation.parameters)
        for (int row = 0; row < PolynomialCoefficients::Rows; ++row)
            for (int term = 0; term < PolynomialCoefficients::Terms; ++term)
                if (PolynomialCodes[row][term] == p.parameterCode)
                    result.values[row][term] = p.value;
    return result;
}

} // namespace Domain::EPSG
