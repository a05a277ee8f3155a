// How a P1/11 file reads from its records: by the records that can be told, and, in a file whose records hold
// one receiver each, by how far the references lie from the grid's origin in the survey's own spacings or
// as far as a projected grid's.
#include "survey/P111FileReading.h"
#include "tests/survey/PlainNumberText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Domain::P111FileReading;
using Domain::P111RecordReading;
using Point = P111RecordReading::Point;
using Axis = P111RecordReading::Axis;

struct Record {
    Point reference;
    std::vector<Point> values; // as the decimated record holds them
};

bool ReadsAsNeverDecimated(const std::vector<Record>& records) {
    P111FileReading file;
    for (const Record& record : records) {
        P111RecordReading reading;
        reading.TakeReference(Axis::Easting, record.reference.easting);
        reading.TakeReference(Axis::Northing, record.reference.northing);
        for (size_t i = 0; i < record.values.size(); ++i) {
            reading.TakeReceiver(Axis::Easting, i, SurveyTest::PlainNumberText(record.values[i].easting));
            reading.TakeReceiver(Axis::Northing, i, SurveyTest::PlainNumberText(record.values[i].northing));
        }
        file.Take(reading);
    }
    return file.ReadsAsNeverDecimated();
}

// One receiver a record, `offset` from a reference that moves by `advance` from one record to the next; as
// the file holds it never decimated, and decimated.
std::vector<Record> OneReceiverEach(Point reference, Point offset, Point advance, int count, bool decimated) {
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        const Point at{reference.easting + i * advance.easting, reference.northing + i * advance.northing};
        const Point receiver{at.easting + offset.easting, at.northing + offset.northing};
        records.push_back({at, {decimated ? offset : receiver}});
    }
    return records;
}

TEST(P111FileReading, RecordsOfOneReceiverAreToldOnlyFarFromTheOriginInTheSurveysSpacings) {
    const Point utm{512000.0, 6712000.0};
    // Shots 25 m apart, the receiver 10 m from each: thousands of spacings from the origin.
    EXPECT_TRUE(ReadsAsNeverDecimated(OneReceiverEach(utm, {10.0, 3.0}, {25.0, 0.0}, 6, false)));
    EXPECT_FALSE(ReadsAsNeverDecimated(OneReceiverEach(utm, {10.0, 3.0}, {25.0, 0.0}, 6, true)));
    // The same in degrees.
    EXPECT_TRUE(ReadsAsNeverDecimated(OneReceiverEach({2.08, 58.17}, {1e-4, 3e-5}, {2e-4, 0.0}, 6, false)));
    // One shot, its receivers one a record, 12.5 m apart.
    std::vector<Record> shared;
    for (int i = 0; i < 6; ++i)
        shared.push_back({utm, {{utm.easting + 100.0 + 12.5 * i, utm.northing}}});
    EXPECT_TRUE(ReadsAsNeverDecimated(shared));
    // A local grid, each receiver at twice its reference: decimated, its value is the reference itself.
    EXPECT_FALSE(
        ReadsAsNeverDecimated(OneReceiverEach({2000.0, 1000.0}, {2000.0, 1000.0}, {12.5, 0.0}, 6, true)));
    // A single record, or records that do not move, are told in a projected grid's range only.
    EXPECT_TRUE(ReadsAsNeverDecimated(OneReceiverEach(utm, {10.0, 3.0}, {25.0, 0.0}, 1, false)));
    EXPECT_TRUE(ReadsAsNeverDecimated(OneReceiverEach(utm, {10.0, 3.0}, {0.0, 0.0}, 6, false)));
    EXPECT_FALSE(ReadsAsNeverDecimated(OneReceiverEach(utm, {10.0, 3.0}, {25.0, 0.0}, 1, true)));
    const Point local{20000.0, 10000.0};
    EXPECT_FALSE(ReadsAsNeverDecimated(OneReceiverEach(local, {10.0, 3.0}, {25.0, 0.0}, 1, false)));
    EXPECT_FALSE(ReadsAsNeverDecimated(OneReceiverEach(local, local, {25.0, 0.0}, 1, true)));
}

// In a local grid a receiver near its reference is told when the references move from record to record: never
// decimated, the receiver's value moves with its reference; decimated, the value is its offset, which stays.
TEST(P111FileReading, RecordsOfOneReceiverWhoseValuesFollowTheirReferencesAreTold) {
    const Point local{3700.0, -1080.0};
    EXPECT_TRUE(ReadsAsNeverDecimated(OneReceiverEach(local, {200.0, -10.0}, {25.0, 0.0}, 6, false)));
    EXPECT_TRUE(ReadsAsNeverDecimated(OneReceiverEach(local, {200.0, -10.0}, {25.0, 0.0}, 2, false)));
    // The far side: each receiver at twice its reference, decimated into the reference itself.
    EXPECT_FALSE(ReadsAsNeverDecimated(OneReceiverEach(local, local, {25.0, 0.0}, 6, true)));
    EXPECT_FALSE(ReadsAsNeverDecimated(OneReceiverEach(local, local, {25.0, 0.0}, 2, true)));
}

// Records of two receivers or more decide; records of one count only where there are none.
TEST(P111FileReading, RecordsThatCanBeToldDecide) {
    const Point utm{512000.0, 6712000.0};
    const Record positions{utm, {{512100.0, 6712003.0}, {512112.5, 6712003.0}, {512125.0, 6712003.0}}};
    const Record spacings{utm, {{100.0, 3.0}, {12.5, 0.0}, {12.5, 0.0}}};
    std::vector<Record> records = OneReceiverEach(utm, {10.0, 3.0}, {25.0, 0.0}, 6, false);
    records.push_back(spacings);
    EXPECT_FALSE(ReadsAsNeverDecimated(records));
    EXPECT_TRUE(ReadsAsNeverDecimated({positions, positions, spacings}));
    EXPECT_FALSE(ReadsAsNeverDecimated({positions, spacings}));
    EXPECT_FALSE(ReadsAsNeverDecimated({}));
}

} // namespace
