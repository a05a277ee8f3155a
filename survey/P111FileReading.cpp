#include "survey/P111FileReading.h"

#include <algorithm>
#include <span>

namespace Domain {

namespace {

// How many of the survey's spacings from the grid's origin a reference lies, at the least, for a record of
// one receiver to be told: a projected grid's origin lies hundreds of kilometres away, tens of thousands of
// spacings, and no receiver lies a thousand spacings from its reference.
constexpr double FarFromOrigin = 2000.0;
// A reference this far from the origin lies in a projected grid (UTM eastings start at 166,000 m, state-plane
// grids in feet lie hundreds of thousands from theirs): a decimated receiver could lie near it only tens of
// kilometres from its reference, while a local grid's reference lies within tens of kilometres of its
// origin. A file of one record, or of records that share one position, is told by it.
constexpr double ProjectedGrid = 100'000.0;

} // namespace

void P111FileReading::Take(const P111RecordReading& record) {
    switch (record.Read()) {
    case P111RecordReading::Verdict::Decimated:
        ++recordsReadDecimated;
        return;
    case P111RecordReading::Verdict::NeverDecimated:
        ++recordsReadNeverDecimated;
        return;
    case P111RecordReading::Verdict::CannotTell:
        break;
    }
    if (record.HoldsOneReceiver() && singleCount < MostSingles && record.FirstValue().Finite() &&
        record.Reference().Finite())
        singles[singleCount++] = Single{record.FirstValue(), record.Reference()};
}

bool P111FileReading::ReadsAsNeverDecimated() const {
    if (recordsReadDecimated + recordsReadNeverDecimated > 0)
        return recordsReadNeverDecimated > recordsReadDecimated;
    return SinglesReadAsNeverDecimated();
}

bool P111FileReading::SinglesReadAsNeverDecimated() const {
    const double spacing = SurveySpacing();
    const bool valuesFollowReferences = ValuesFollowReferences();
    const auto farFromOrigin = [spacing, valuesFollowReferences](const Point& reference) {
        const double distance = reference.Length();
        return valuesFollowReferences || distance >= ProjectedGrid ||
               (spacing > 0 && distance > FarFromOrigin * spacing);
    };
    const auto nearReference = [&farFromOrigin](const Single& single) {
        return 2 * single.value.DistanceTo(single.reference) < single.value.Length() &&
               farFromOrigin(single.reference);
    };
    const auto neverDecimated = std::count_if(singles.begin(), singles.begin() + singleCount, nearReference);
    return 2 * static_cast<size_t>(neverDecimated) > singleCount;
}

// Never decimated, a receiver keeps about its offset from a reference that moves from record to record, so
// its value moves as the reference does; decimated, the value is that offset, which stays while the
// reference moves. Wherever the origin lies.
bool P111FileReading::ValuesFollowReferences() const {
    if (singleCount < 2)
        return false;
    std::array<double, MostSingles> moves;
    std::array<double, MostSingles> drifts;
    for (size_t i = 0; i + 1 < singleCount; ++i) {
        const Point move = singles[i + 1].reference - singles[i].reference;
        const Point shift = singles[i + 1].value - singles[i].value;
        moves[i] = move.Length();
        drifts[i] = (shift - move).Length();
    }
    const double move = LowerMedian(std::span(moves.data(), singleCount - 1));
    return move > 0 && 2 * LowerMedian(std::span(drifts.data(), singleCount - 1)) < move;
}

// The typical step from one record of one receiver to the next, of the reference positions or of the
// values, whichever is longer: the records may share one reference, or hold one receiver each at the same
// offset from a moving one. 0 when there are not two such records.
double P111FileReading::SurveySpacing() const {
    if (singleCount < 2)
        return 0;
    std::array<double, MostSingles> references;
    std::array<double, MostSingles> values;
    for (size_t i = 0; i + 1 < singleCount; ++i) {
        references[i] = singles[i + 1].reference.DistanceTo(singles[i].reference);
        values[i] = singles[i + 1].value.DistanceTo(singles[i].value);
    }
    return std::max(LowerMedian(std::span(references.data(), singleCount - 1)),
                    LowerMedian(std::span(values.data(), singleCount - 1)));
}

} // namespace Domain
