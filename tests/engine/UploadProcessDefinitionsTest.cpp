#include "engine/UploadProcessDefinitions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Domain::ToInt;
using Domain::UploadFileType;
using Domain::UploadProcessParms;

TEST(UploadProcessDefinitions, NamesTheFileTypesAndNothingElse) {
    const std::vector<std::pair<int, std::string>> cases{
        {-1, ""}, {0, ""},    {1, "P2"}, {2, "P1"}, {3, "SPS"}, {4, "Other"}, {5, "P2 line list"},
        {6, ""},  {1000, ""},
    };
    for (const auto& [type, name] : cases) {
        EXPECT_EQ(Domain::UploadFileTypeName(type), name) << type;
    }
}

TEST(UploadProcessDefinitions, NamesTheStatusesAndNothingElse) {
    const std::vector<std::pair<int, std::string>> cases{
        {-1, ""},      {0, "Pending"},       {1, "Processing"}, {2, "Processed"},
        {3, "Failed"}, {4, "Do not upload"}, {5, ""},
    };
    for (const auto& [status, name] : cases) {
        EXPECT_EQ(Domain::UploadStatusName(status), name) << status;
    }
}

TEST(UploadProcessDefinitions, RecordsStartEmptyAndPending) {
    const Domain::UploadFile file;
    EXPECT_EQ(file.id, 0);
    EXPECT_EQ(file.project_id, 0);
    EXPECT_EQ(file.path, "");
    EXPECT_EQ(file.size, 0);
    EXPECT_EQ(file.uploaded_size, 0);
    EXPECT_EQ(file.modified_date.Value(), 0.0);
    EXPECT_EQ(file.uploaded_date.Value(), 0.0);
    EXPECT_EQ(file.upload_file_type, 0);
    EXPECT_EQ(file.upload_status, ToInt(Domain::UploadStatus::Pending));
    EXPECT_EQ(file.err_msg, "");
    EXPECT_EQ(file.num_failed_uploads, 0);

    const Domain::UploadProject project;
    EXPECT_EQ(project.id, 0);
    EXPECT_EQ(project.project_name, "");

    const Domain::PotentialUploadFile potential;
    EXPECT_EQ(potential.path, "");
    EXPECT_EQ(potential.last_write_time.Value(), 0.0);
    EXPECT_EQ(potential.size, 0);
    EXPECT_EQ(potential.previous_size, 0);
    EXPECT_EQ(potential.upload_file_type, 0);
}

TEST(UploadProcessDefinitions, UploadsAChecksumForEveryKnownTypeButOther) {
    const std::vector<std::pair<int, bool>> cases{{0, false}, {1, true}, {2, true},  {3, true},
                                                  {4, false}, {5, true}, {6, false}, {-1, false}};
    for (const auto& [type, expected] : cases) {
        Domain::UploadFile file;
        file.upload_file_type = type;
        EXPECT_EQ(file.UsesChecksum(), expected) << type;
    }
}

TEST(UploadProcessDefinitions, ProcessParmsDefaultToP1UploadOnly) {
    const UploadProcessParms parms;
    EXPECT_FALSE(parms.delete_intermediate);
    EXPECT_FALSE(parms.attempt_resume_on_disconnect);
    EXPECT_FALSE(parms.auto_process);
    EXPECT_EQ(parms.auto_process_time_secs, 60);
    EXPECT_FALSE(parms.retry_failed_uploads);
    EXPECT_EQ(parms.num_upload_failures_allowed, 3);
    EXPECT_EQ(parms.p2_line_list_file_path, "");

    UploadProcessParms onlyP1Upload;
    onlyP1Upload.p2_run_upload = onlyP1Upload.p2_run_zip = onlyP1Upload.p2_run_line_list_upload = false;
    onlyP1Upload.p1_run_zip = onlyP1Upload.p1_run_decimate = false;
    onlyP1Upload.sps_run_upload = onlyP1Upload.sps_run_zip = onlyP1Upload.other_run_upload = false;
    onlyP1Upload.p1_run_upload = true;
    EXPECT_EQ(parms, onlyP1Upload);

    EXPECT_TRUE(parms.AnyProcessingSelected());
    EXPECT_TRUE(parms.UploadForType(ToInt(UploadFileType::P1)));
}

// Bit n of a mask stands for the file type value n.
constexpr unsigned Types(std::initializer_list<UploadFileType> types) {
    unsigned mask = 0;
    for (const auto type : types) {
        mask |= 1u << ToInt(type);
    }
    return mask;
}

struct SwitchCase {
    const char* name;
    bool UploadProcessParms::*flag;
    unsigned anyProcessing;
    unsigned upload;
    unsigned zip;
    unsigned decimate;
};

using T = UploadFileType;

const SwitchCase switchCases[] = {
    {"p2_run_upload", &UploadProcessParms::p2_run_upload, Types({T::P2}), Types({T::P2}), 0, 0},
    {"p2_run_zip", &UploadProcessParms::p2_run_zip, Types({T::P2}), 0, Types({T::P2}), 0},
    {"p2_run_line_list_upload", &UploadProcessParms::p2_run_line_list_upload, Types({T::P2LineList}),
     Types({T::P2LineList}), 0, 0},
    {"p1_run_upload", &UploadProcessParms::p1_run_upload, Types({T::P1}), Types({T::P1}), 0, 0},
    {"p1_run_zip", &UploadProcessParms::p1_run_zip, Types({T::P1}), 0, Types({T::P1}), 0},
    {"p1_run_decimate", &UploadProcessParms::p1_run_decimate, Types({T::P1}), 0, 0, Types({T::P1})},
    {"sps_run_upload", &UploadProcessParms::sps_run_upload, Types({T::SPS}), Types({T::SPS}), 0, 0},
    {"sps_run_zip", &UploadProcessParms::sps_run_zip, Types({T::SPS}), 0, Types({T::SPS}), 0},
    {"other_run_upload", &UploadProcessParms::other_run_upload, Types({T::Other}), Types({T::Other}), 0, 0},
};

UploadProcessParms AllSwitchesOff() {
    UploadProcessParms parms;
    for (const auto& c : switchCases) {
        parms.*c.flag = false;
    }
    return parms;
}

bool InMask(unsigned mask, int type) {
    return type >= 0 && type < 32 && (mask & (1u << type)) != 0;
}

TEST(UploadProcessDefinitions, EachSwitchAnswersForItsOwnTypeOnly) {
    for (const auto& c : switchCases) {
        auto parms = AllSwitchesOff();
        parms.*c.flag = true;
        EXPECT_TRUE(parms.AnyProcessingSelected()) << c.name;
        for (int type = -1; type <= 6; ++type) {
            EXPECT_EQ(parms.AnyProcessingForType(type), InMask(c.anyProcessing, type))
                << c.name << " " << type;
            EXPECT_EQ(parms.UploadForType(type), InMask(c.upload, type)) << c.name << " " << type;
            EXPECT_EQ(parms.ZipForType(type), InMask(c.zip, type)) << c.name << " " << type;
            EXPECT_EQ(parms.DecimateForType(type), InMask(c.decimate, type)) << c.name << " " << type;
        }
    }
}

TEST(UploadProcessDefinitions, NoSwitchOnMeansNoProcessing) {
    const auto parms = AllSwitchesOff();
    EXPECT_FALSE(parms.AnyProcessingSelected());
    for (int type = -1; type <= 6; ++type) {
        EXPECT_FALSE(parms.AnyProcessingForType(type)) << type;
    }
}

TEST(UploadProcessDefinitions, OtherAndLineListAreNeverZippedAndOnlyP1IsDecimated) {
    UploadProcessParms parms;
    for (const auto& c : switchCases) {
        parms.*c.flag = true;
    }
    EXPECT_FALSE(parms.ZipForType(ToInt(T::Other)));
    EXPECT_FALSE(parms.ZipForType(ToInt(T::P2LineList)));
    EXPECT_FALSE(parms.DecimateForType(ToInt(T::P2)));
    EXPECT_FALSE(parms.AnyProcessingForType(0));
    EXPECT_FALSE(parms.UploadForType(6));
}

TEST(UploadProcessDefinitions, TextConstants) {
    EXPECT_STREQ(Domain::UploadingSuffix, ".~uploading");
    EXPECT_STREQ(Domain::DefaultLineListFileName, "ostrel_line_list.csv");

    const std::string_view help = Domain::LineListFormatHelp;
    EXPECT_EQ(help.size(), 341u);
    EXPECT_TRUE(help.starts_with(
        "\nThe file should contain lines with either 3 or 5 fields as follows:\n\nEITHER\n"));
    EXPECT_TRUE(
        help.ends_with("\n# Line name and FSP,LSP,FGSP,LGSP\nABC2002P002, 2000, 1900, 1990, 1910\n\n"));
    EXPECT_EQ(help.find('\r'), std::string_view::npos);
    EXPECT_NE(help.find("folder.\n\n\nExamples:\n\n# Line name and FGSP,LGSP\nABC1001P001, 1990, 1910\n\n"),
              std::string_view::npos);
}

} // namespace
