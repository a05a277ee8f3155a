#include "survey/UkooaFileBuilder.h"

#include "app/StreamWriter.h"
#include "survey/P1File.h"
#include "survey/epsg/Projection.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/epsg/EpsgDataset.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// A whole P1/90 file written from the records of a survey line (header, source records, receiver records,
// end record) and read back by a small Python reader of the format's columns, which knows nothing of the
// program's code: every record must be 80 bytes and end with CR LF, and every value read from its columns
// must be the value that went in, to the precision the columns hold. The program's own P1/90 reader must
// recognise the file and find its line, first and last shots.
namespace {

using namespace Domain;
using Lines = std::vector<std::string>;

// Prints one tab-separated line per record: H code caption value | S line point lat lon E N depth day h m s
// | R cable (number E N depth)... | EOF. Exit code 1 for a record of the wrong width or line end.
constexpr const char* ColumnReader = R"(
import sys
data = open(sys.argv[1], 'rb').read()
assert data.endswith(b'\r\n'), 'no CR LF at the end'
for raw in data[:-2].split(b'\r\n'):
    line = raw.decode('ascii')
    if len(line) != 80:
        print('width', len(line), repr(line)); sys.exit(1)
    kind = line[0]
    if line.startswith('EOF'):
        print('EOF')
    elif kind == 'H':
        print('\t'.join(['H', line[0:5].strip(), line[5:32].strip(), line[32:80].rstrip()]))
    elif kind == 'S':
        def angle(d, m, s, h):
            v = int(d) + int(m) / 60 + float(s) / 3600
            return -v if h in 'SW' else v
        lat = angle(line[25:27], line[27:29], line[29:34], line[34])
        lon = angle(line[35:38], line[38:40], line[40:45], line[45])
        fields = ['S', line[1:13].strip(), str(int(line[19:25])), repr(lat), repr(lon),
                  line[46:55].strip(), line[55:64].strip(), line[64:70].strip(),
                  line[70:73], line[73:75], line[75:77], line[77:79]]
        print('\t'.join(fields))
    elif kind == 'R':
        fields = ['R', line[79]]
        for g in range(3):
            group = line[1 + 26 * g:27 + 26 * g]
            if group.strip():
                fields += [str(int(group[0:4])), group[4:13].strip(), group[13:22].strip(), group[22:26].strip()]
        print('\t'.join(fields))
    else:
        print('unknown', repr(line)); sys.exit(1)
)";

constexpr double Degree = std::numbers::pi / 180.0;

struct Survey {
    UkooaHeaderData header;
    std::vector<UkooaPointRecord> shots;
    std::vector<UkooaRxRecordsForShot> receivers;
};

class P190SurveyFileTest : public ::testing::Test {
protected:
    // The file as the survey's records make it, with depths and times.
    static void WriteFile(const std::string& path, const Survey& survey) {
        const auto writer = App::CreateTextStreamWriter(path);
        UkooaFileBuilderParms parms;
        parms.writeDepth = true;
        parms.writeTime = true;
        const auto builder = UkooaFileBuilder::Create(PxP190File, writer.get(), parms);
        ASSERT_TRUE(builder->WriteHeader(survey.header)) << builder->GetErrorsText();
        for (size_t k = 0; k < survey.shots.size(); ++k) {
            ASSERT_TRUE(builder->WritePointRecord(survey.shots[k])) << builder->GetErrorsText();
            ASSERT_TRUE(builder->WriteReceiverRecords(survey.receivers[k])) << builder->GetErrorsText();
        }
        ASSERT_TRUE(builder->WriteEof());
        ASSERT_TRUE(writer->Close()) << writer->GetErrorsText();
    }

    // Line NS-2041 of a 3D survey on ED50 / UTM zone 31N: twenty shots 25 m apart heading north, each with
    // two cables of seven receivers 12.5 m apart behind the source.
    Survey MakeSurvey() {
        Survey survey;
        UkooaHeaderData& h = survey.header;
        h.surveyArea = "NORTH SEA BLOCK 16/7";
        h.surveyDetails = "3D SURVEY NS24";
        h.surveyDate = "MAY 2024";
        h.client = "CLIENT LTD";
        h.geophysicalContractor = "GEO AS";
        h.positioningContractor = "POS AS";
        h.positioningProcessing = "PROC AS";
        h.positioningSystem = "DGPS";
        h.coordinateLocation = "CENTRE OF SOURCE";
        h.clockTime = "GMT";
        h.receiverGroupsPerShot = 14;
        h.vessels = {{{"OCEAN STAR", {"V", "", "", "", ""}},
                      {{"GUN ARRAY", {"1", "", "", "", ""}}},
                      {{"STREAMER 1", {"1", "", "", "", ""}}, {"STREAMER 2", {"2", "", "", "", ""}}},
                      {},
                      ""}};
        h.offsets = {{"CRP TO SOURCE", 1, 1, 0.0, -150.0}};
        h.geodetics.surveyDatum = dataset.GetCrs(4230);
        h.geodetics.projectedCrs = dataset.GetCrs(23031);
        h.geodetics.projection = dataset.GetProjection(23031);
        h.geodetics.surveyTransformation = dataset.GetOperation(1311);
        h.geodetics.heightUnitName = "Metres";
        h.comments = {"COLUMN CHECK"};
        const EPSG::Projection& utm = *h.geodetics.projection;
        for (int k = 0; k < 20; ++k) {
            UkooaPointRecord shot;
            shot.recordId = 'S';
            shot.lineName = "NS-2041";
            shot.vesselId = 'V';
            shot.sourceId = '1';
            shot.pointNumber = 1001 + k;
            shot.latitude = (58.0 + 20.0 / 60) * Degree + k * 25.0 / 6378388.0;
            shot.longitude = (2.0 + 5.0 / 60) * Degree + std::sin(k) * 1e-6;
            double extra1 = 0.0;
            double extra2 = 0.0;
            EXPECT_TRUE(
                utm.Convert(shot.latitude, shot.longitude, shot.easting, shot.northing, extra1, extra2));
            shot.waterDepth = 92.0 + k * 0.37;
            const int seconds = 10 * 3600 + 59 * 60 + 30 + 7 * k; // runs past 11:00:00
            shot.time = {2024, 123, seconds / 3600, seconds / 60 % 60, seconds % 60, seconds % 60 + 0.0};
            survey.shots.push_back(shot);
            UkooaRxRecordsForShot receivers;
            for (const int cable : {1, 2}) {
                for (int r = 1; r <= 7; ++r) {
                    const double behind = 150.0 + r * 12.5;
                    receivers[cable].push_back({r + 7 * (cable - 1),
                                                shot.easting + (cable == 1 ? -50.0 : 50.0),
                                                shot.northing - behind,
                                                8.0 + r * 0.1,
                                                {}});
                }
            }
            survey.receivers.push_back(receivers);
        }
        return survey;
    }

    EpsgTest::EpsgDataset dataset;
};

double Number(const std::string& text) {
    return Utils::ToDouble(text, std::nan(""));
}

TEST_F(P190SurveyFileTest, AWholeFileReadsBackColumnByColumn) {
    const TestSupport::TestClock clock(TDateTime::Encode(2024, 5, 3, 9, 15));
    const TestSupport::TempDir dir;
    const std::string path = dir.File("NS-2041.p190");
    const Survey survey = MakeSurvey();
    ASSERT_NO_FATAL_FAILURE(WriteFile(path, survey));

    const TestSupport::CommandResult read = TestSupport::RunCommand(
        "/usr/bin/python3 -c " + TestSupport::ShellQuote(ColumnReader) + " " + TestSupport::ShellQuote(path));
    ASSERT_EQ(read.exitCode, 0) << read.output;
    Lines records = Utils::SplitString(read.output, '\n');
    ASSERT_EQ(records.back(), "");
    records.pop_back();

    // The header: the codes in order, and the values a reader looks for.
    std::vector<std::string> codes;
    size_t at = 0;
    for (; at < records.size() && records[at].starts_with("H\t"); ++at)
        codes.push_back(Utils::SplitString(records[at], '\t')[1]);
    EXPECT_EQ(codes, (Lines{"H0100", "H0101", "H0102", "H0103", "H0104", "H0104", "H0105", "H0200",
                            "H0201", "H0202", "H0203", "H0300", "H0400", "H0500", "H0600", "H0700",
                            "H0800", "H0900", "H1000", "H1100", "H1400", "H1401", "H1500", "H1501",
                            "H1510", "H1600", "H1700", "H1800", "H1810", "H1900", "H1910", "H2000",
                            "H2001", "H2002", "H2200", "H2301", "H2302", "H2401", "H2402", "H2600"}));
    EXPECT_EQ(records[0], "H\tH0100\tSURVEY AREA\tNORTH SEA BLOCK 16/7");
    EXPECT_EQ(records[8], "H\tH0201\tTAPE DATE\tFriday 03 May 2024 - 09:15am");
    EXPECT_EQ(records[19], "H\tH1100\tRECEIVER GROUPS PER SHOT\t  14");
    EXPECT_EQ(records[21],
              "H\tH1401\tDATUM SHIFT SURVEY TO WGS84\t -89.5 -93.8-123.1 0.000 0.000-0.156 1.2000000");
    EXPECT_EQ(records[29], "H\tH1900\tPROJECTION ZONE\t31N");
    EXPECT_EQ(records[39], "H\tH2600\tCOLUMN CHECK\t");

    // Each shot: its source record, then its receivers three to a record, cable by cable.
    for (size_t k = 0; k < survey.shots.size(); ++k) {
        const UkooaPointRecord& shot = survey.shots[k];
        ASSERT_LT(at, records.size());
        const Lines s = Utils::SplitString(records[at++], '\t');
        ASSERT_EQ(s.size(), 12u) << records[at - 1];
        EXPECT_EQ(s[0] + s[1] + "/" + s[2], "SNS-2041/" + std::to_string(1001 + k));
        // Two decimals of seconds: half a hundredth of a second of arc.
        EXPECT_NEAR(Number(s[3]), shot.latitude / Degree, 0.005 / 3600 + 1e-12) << k;
        EXPECT_NEAR(Number(s[4]), shot.longitude / Degree, 0.005 / 3600 + 1e-12) << k;
        EXPECT_NEAR(Number(s[5]), shot.easting, 0.05 + 1e-9) << k;
        EXPECT_NEAR(Number(s[6]), shot.northing, 0.05 + 1e-9) << k;
        EXPECT_NEAR(Number(s[7]), shot.waterDepth, 0.05 + 1e-9) << k;
        EXPECT_EQ((std::vector<int>{std::stoi(s[8]), std::stoi(s[9]), std::stoi(s[10]), std::stoi(s[11])}),
                  (std::vector<int>{123, shot.time.hour, shot.time.minute, shot.time.second}))
            << k;
        for (const auto& [cable, list] : survey.receivers[k]) {
            for (size_t first = 0; first < list.size(); first += 3) {
                ASSERT_LT(at, records.size());
                const Lines r = Utils::SplitString(records[at++], '\t');
                const size_t groups = std::min<size_t>(3, list.size() - first);
                ASSERT_EQ(r.size(), 2 + 4 * groups) << records[at - 1];
                EXPECT_EQ(r[1], std::to_string(cable));
                for (size_t g = 0; g < groups; ++g) {
                    const UkooaRxRecord& receiver = list[first + g];
                    EXPECT_EQ(r[2 + 4 * g], std::to_string(receiver.receiver));
                    EXPECT_NEAR(Number(r[3 + 4 * g]), receiver.easting, 0.05 + 1e-9);
                    EXPECT_NEAR(Number(r[4 + 4 * g]), receiver.northing, 0.05 + 1e-9);
                    EXPECT_NEAR(Number(r[5 + 4 * g]), receiver.depth, 0.05 + 1e-9);
                }
            }
        }
    }
    ASSERT_EQ(at + 1, records.size());
    EXPECT_EQ(records[at], "EOF");
}

TEST_F(P190SurveyFileTest, TheProgramsReaderFindsTheLineAndItsEnds) {
    const TestSupport::TestClock clock(TDateTime::Encode(2024, 5, 3, 9, 15));
    const TestSupport::TempDir dir;
    const std::string path = dir.File("NS-2041.p190");
    const Survey survey = MakeSurvey();
    ASSERT_NO_FATAL_FAILURE(WriteFile(path, survey));

    EXPECT_EQ(P1File::DetectFileType(path), PxP190File);
    const auto reader = P1File::Create(path, true, PxUnknownFile);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->ScanFile());
    const P1FileDetails& details = reader->GetDetails();
    EXPECT_EQ(details.lineName, "NS-2041");
    EXPECT_EQ(details.firstPointNumber, 1001);
    EXPECT_EQ(details.lastPointNumber, 1020);
    const UkooaPointRecord& first = survey.shots.front();
    const UkooaPointRecord& last = survey.shots.back();
    EXPECT_NEAR(details.firstEasting, first.easting, 0.05 + 1e-9);
    EXPECT_NEAR(details.firstNorthing, first.northing, 0.05 + 1e-9);
    EXPECT_NEAR(details.lastEasting, last.easting, 0.05 + 1e-9);
    EXPECT_NEAR(details.lastNorthing, last.northing, 0.05 + 1e-9);
    // The survey year comes from "MAY 2024" in the H0200 record.
    const auto time = [](const PxTimeStamp& t) {
        return std::vector<int>{t.year, t.dayOfYear, t.hour, t.minute, t.second};
    };
    EXPECT_EQ(time(details.firstTimeStamp), (std::vector<int>{2024, 123, 10, 59, 30}));
    EXPECT_EQ(time(details.lastTimeStamp), (std::vector<int>{2024, 123, 11, 1, 43}));
}

} // namespace
