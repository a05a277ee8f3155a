#include "engine/RemoteSteps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Domain::RemoteNames;
using Domain::UploadFile;
using Domain::UploadFileType;

constexpr char Root[] = "/S";

UploadFile MakeFile(const std::string& path, UploadFileType type) {
    UploadFile file;
    file.path = path;
    file.upload_file_type = Domain::ToInt(type);
    return file;
}

struct NamesCase {
    std::string name;
    UploadFileType type;
    std::string path;
    std::string source;
    std::string root;
    RemoteNames expected;
};

class RemoteNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(RemoteNamesTest, NamesTheFileAndItsChecksumOnTheServer) {
    const NamesCase& c = GetParam();
    RemoteNames names;
    std::string error = "left over";
    EXPECT_TRUE(Domain::BuildRemoteNames(MakeFile(c.path, c.type), c.source, c.root, names, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(names, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RemoteNamesTest,
    ::testing::Values(
        NamesCase{"P2",
                  UploadFileType::P2,
                  "/S/P2/L1.p294",
                  "/S/P2/L1.p294",
                  Root,
                  {"/S/P2/L1.p294", "P2/L1.p294", "P2/L1.p294.~uploading", "/S/P2/L1.p294.cs.txt",
                   "P2/L1.p294.cs.txt", "P2/L1.p294.~uploading.cs.txt"}},
        NamesCase{"P1Decimated",
                  UploadFileType::P1,
                  "/S/P1/L01.p190",
                  "/S/P1/L01.p190.~decimated_v1.zip",
                  Root,
                  {"/S/P1/L01.p190.~decimated_v1.zip", "P1/L01.p190.~decimated_v1.zip",
                   "P1/L01.p190.~decimated_v1.zip.~uploading", "/S/P1/L01.p190.~decimated_v1.zip.cs.txt",
                   "P1/L01.p190.~decimated_v1.zip.cs.txt",
                   "P1/L01.p190.~decimated_v1.zip.~uploading.cs.txt"}},
        // The zip step's archive has a name of its own beside the file and is sent as the file's name plus
        // ".zip".
        NamesCase{"SPSZipped",
                  UploadFileType::SPS,
                  "/S/SPS/A.s",
                  "/S/SPS/A.s.~zipped.zip",
                  Root,
                  {"/S/SPS/A.s.~zipped.zip", "SPS/A.s.zip", "SPS/A.s.zip.~uploading",
                   "/S/SPS/A.s.~zipped.zip.cs.txt", "SPS/A.s.zip.cs.txt", "SPS/A.s.zip.~uploading.cs.txt"}},
        // A queued archive is sent under its own name, whatever it is called.
        NamesCase{"SPSArchiveNamedLikeAnIntermediate",
                  UploadFileType::SPS,
                  "/S/SPS/B.s.~zipped.zip",
                  "/S/SPS/B.s.~zipped.zip",
                  Root,
                  {"/S/SPS/B.s.~zipped.zip", "SPS/B.s.~zipped.zip", "SPS/B.s.~zipped.zip.~uploading",
                   "/S/SPS/B.s.~zipped.zip.cs.txt", "SPS/B.s.~zipped.zip.cs.txt",
                   "SPS/B.s.~zipped.zip.~uploading.cs.txt"}},
        // The line list may lie anywhere; it goes beside the P2 files.
        NamesCase{"LineList",
                  UploadFileType::P2LineList,
                  "/elsewhere/lines.csv",
                  "/elsewhere/lines.csv",
                  Root,
                  {"/elsewhere/lines.csv", "P2/lines.csv", "P2/lines.csv.~uploading",
                   "/elsewhere/lines.csv.cs.txt", "P2/lines.csv.cs.txt", "P2/lines.csv.~uploading.cs.txt"}},
        NamesCase{"NestedOther",
                  UploadFileType::Other,
                  "/S/Other/doc/r.pdf",
                  "/S/Other/doc/r.pdf",
                  Root,
                  {"/S/Other/doc/r.pdf", "/Other/doc/r.pdf", "/Other/doc/r.pdf.~uploading", "", "", ""}},
        NamesCase{"OtherUnderRootWithTrailingSlashAndDotSteps",
                  UploadFileType::Other,
                  "/S/./Other//a.txt",
                  "/S/./Other//a.txt",
                  "/S/",
                  {"/S/./Other//a.txt", "/Other/a.txt", "/Other/a.txt.~uploading", "", "", ""}},
        NamesCase{"TypeNotSet",
                  UploadFileType::NotSet,
                  "/S/x/y.bin",
                  "/S/x/y.bin",
                  Root,
                  {"/S/x/y.bin", "/y.bin", "/y.bin.~uploading", "", "", ""}}),
    [](const auto& info) { return info.param.name; });

// A name too long to take ".~uploading" (and, with a checksum file, ".~uploading.cs.txt") is uploaded under a
// short temporary name in its own folder; the final names stay the file's own.
TEST(RemoteTemporaryNamesTest, StayWithinTheServersNameLimit) {
    struct LengthCase {
        UploadFileType type;
        std::string folder; // of the remote names, with its "/"
        std::size_t length;
        bool shortTemporary;
    };
    const LengthCase cases[] = {
        {UploadFileType::P2, "P2/", 237, false}, // 237 + ".~uploading.cs.txt" is 255 bytes
        {UploadFileType::P2, "P2/", 238, true},
        {UploadFileType::P1, "P1/", 240, true},
        {UploadFileType::SPS, "SPS/", 255, true},
        {UploadFileType::Other, "/Other/doc/", 244, false},
        {UploadFileType::Other, "/Other/doc/", 245, true},
        {UploadFileType::Other, "/Other/doc/", 255, true},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + c.folder);
        const std::string name = std::string(c.length - 5, 'n') + ".p294";
        const std::string local =
            std::string(Root) + "/" + (c.type == UploadFileType::Other ? "Other/doc/" : "x/") + name;
        RemoteNames names;
        std::string error;
        ASSERT_TRUE(Domain::BuildRemoteNames(MakeFile(local, c.type), local, Root, names, error)) << error;
        EXPECT_EQ(names.remoteTargetPath, c.folder + name);
        const bool checksum = c.type != UploadFileType::Other;
        EXPECT_EQ(names.remoteChecksumPath, checksum ? c.folder + name + ".cs.txt" : "");
        EXPECT_EQ(names.remoteTempChecksumPath, checksum ? names.remoteTempPath + ".cs.txt" : "");
        ASSERT_TRUE(names.remoteTempPath.starts_with(c.folder));
        const std::string temporary = names.remoteTempPath.substr(c.folder.size());
        EXPECT_EQ(temporary.find('/'), std::string::npos);
        EXPECT_TRUE(temporary.ends_with(".~uploading"));
        EXPECT_LE(temporary.size() + (checksum ? 7 : 0), 255u);
        EXPECT_EQ(temporary == name + ".~uploading", !c.shortTemporary) << temporary;

        // The same file gets the same temporary name; another long name in the folder another one.
        RemoteNames again;
        ASSERT_TRUE(Domain::BuildRemoteNames(MakeFile(local, c.type), local, Root, again, error));
        EXPECT_EQ(again.remoteTempPath, names.remoteTempPath);
        const std::string otherLocal = local.substr(0, local.size() - 6) + "m.p294";
        ASSERT_TRUE(Domain::BuildRemoteNames(MakeFile(otherLocal, c.type), otherLocal, Root, again, error));
        EXPECT_NE(again.remoteTempPath, names.remoteTempPath);
    }
}

struct RefusalCase {
    std::string name;
    UploadFileType type;
    std::string source;
    std::string root;
    std::string error;
};

class RefusedNamesTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedNamesTest, FailsWithATextAndNamesNothing) {
    const RefusalCase& c = GetParam();
    RemoteNames names;
    names.remoteTargetPath = "left over";
    std::string error;
    EXPECT_FALSE(Domain::BuildRemoteNames(MakeFile(c.source, c.type), c.source, c.root, names, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(names, RemoteNames{});
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedNamesTest,
    ::testing::Values(RefusalCase{"OtherOutsideRoot", UploadFileType::Other, "/T/Other/a.txt", Root,
                                  "File is not inside the project folder: /T/Other/a.txt"},
                      RefusalCase{"OtherInFolderSharingRootPrefix", UploadFileType::Other, "/S2/Other/a.txt",
                                  Root, "File is not inside the project folder: /S2/Other/a.txt"},
                      RefusalCase{"OtherClimbingOutOfRoot", UploadFileType::Other,
                                  "/S/Other/../../etc/passwd", Root,
                                  "File is not inside the project folder: /S/Other/../../etc/passwd"},
                      RefusalCase{"OtherIsTheRoot", UploadFileType::Other, "/S", Root,
                                  "File is not inside the project folder: /S"},
                      RefusalCase{"OtherWithoutRoot", UploadFileType::Other, "/S/Other/a.txt", "",
                                  "File is not inside the project folder: /S/Other/a.txt"},
                      RefusalCase{"OtherWithControlCharacterInFolder", UploadFileType::Other,
                                  "/S/Other/x\x01/a.txt", Root,
                                  "File name cannot be used on the server: /S/Other/x\x01/a.txt"},
                      RefusalCase{"P2WithLineFeedInName", UploadFileType::P2, "/S/P2/a\nb.p294", Root,
                                  "File name cannot be used on the server: /S/P2/a\nb.p294"},
                      RefusalCase{"P1WithDeleteCharacterInName", UploadFileType::P1, "/S/P1/a\x7f.p190", Root,
                                  "File name cannot be used on the server: /S/P1/a\x7f.p190"},
                      RefusalCase{"P1WithoutName", UploadFileType::P1, "/S/P1/", Root,
                                  "File name cannot be used on the server: /S/P1/"},
                      // The transfer clients would take the backslash for a folder step.
                      RefusalCase{"OtherWithBackslashInName", UploadFileType::Other, "/S/Other/a\\b.txt",
                                  Root, "File name cannot be used on the server: /S/Other/a\\b.txt"},
                      RefusalCase{"P1WithBackslashInName", UploadFileType::P1, "/S/P1/a\\b.p190", Root,
                                  "File name cannot be used on the server: /S/P1/a\\b.p190"},
                      RefusalCase{"SPSNamedDotDot", UploadFileType::SPS, "/S/SPS/..", Root,
                                  "File name cannot be used on the server: /S/SPS/.."}),
    [](const auto& info) { return info.param.name; });

TEST(UploadSourcePathTest, SendsWhatTheFilesStepsMade) {
    const UploadFile file = MakeFile("/S/P1/a.p190", UploadFileType::P1);
    struct Case {
        std::string decimated;
        std::string zipped;
        std::string expected;
    };
    const Case cases[] = {
        {"", "", "/S/P1/a.p190"},
        {"/S/P1/a.p190.~decimated_v1.zip", "", "/S/P1/a.p190.~decimated_v1.zip"},
        {"", "/S/P1/a.p190.zip", "/S/P1/a.p190.zip"},
        {"/S/P1/a.p190.~decimated_v1.zip", "/S/P1/a.p190.zip", "/S/P1/a.p190.~decimated_v1.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Domain::UploadSourcePath(file, c.decimated, c.zipped), c.expected)
            << c.decimated << c.zipped;
}

// What a run would send under the switches, without running a step.
TEST(UploadSourceForTest, NamesWhatTheStepsWouldMake) {
    Domain::UploadProcessParms parms;
    parms.p1_run_decimate = parms.p2_run_zip = true;
    struct Case {
        std::string path;
        UploadFileType type;
        std::string expected;
    };
    const Case cases[] = {
        {"/S/P1/a.p190", UploadFileType::P1, "/S/P1/a.p190.~decimated_v1.zip"},
        {"/S/P2/b.p294", UploadFileType::P2, "/S/P2/b.p294.~zipped.zip"},
        {"/S/P2/c.zip", UploadFileType::P2, "/S/P2/c.zip"},
        {"/S/SPS/d.s", UploadFileType::SPS, "/S/SPS/d.s"},
        {"/S/Other/e.txt", UploadFileType::Other, "/S/Other/e.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Domain::UploadSourceFor(MakeFile(c.path, c.type), parms), c.expected) << c.path;
}

} // namespace
