#include "engine/UploadProcessDefinitions.h"

#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Domain::UploadFile;
using Domain::UploadFileType;
using TestSupport::ZipEntryContent;

class UploadFileDisplayTest : public ::testing::Test {
protected:
    UploadFile File(const std::string& name) const {
        UploadFile file;
        file.path = dir.File(name);
        return file;
    }
    std::string Zip(const std::string& name, const std::vector<ZipEntryContent>& entries) const {
        TestSupport::WriteZip(dir.File(name), entries);
        return dir.File(name);
    }

    TestSupport::TempDir dir;
};

TEST_F(UploadFileDisplayTest, AnArchiveStandsForItsFirstFile) {
    struct Case {
        std::string archive;
        std::vector<ZipEntryContent> entries;
        std::string entry;
        UploadFileType type;
    };
    const std::vector<Case> cases{
        {"L1.ZIP", {{"L1.p190", "H0100\n"}}, "L1.p190", UploadFileType::P1},
        {"two.zip", {{"a.S", "S\n"}, {"b.p190", "H\n"}}, "a.S", UploadFileType::SPS},
        {"folders.Zip", {{"sub/", ""}, {"sub/x.P294", "H\n"}}, "sub/x.P294", UploadFileType::P2},
        {"notes.zip", {{"readme.txt", "text\n"}}, "readme.txt", UploadFileType::Other},
    };
    for (const Case& c : cases) {
        UploadFile file;
        file.path = Zip(c.archive, c.entries);
        EXPECT_EQ(file.DisplayPath(), file.path + " > " + c.entry) << c.archive;
        EXPECT_EQ(file.DisplayName(), c.archive + " > " + c.entry) << c.archive;
        file.DetermineType("");
        EXPECT_EQ(file.upload_file_type, Domain::ToInt(c.type)) << c.archive;
    }
}

TEST_F(UploadFileDisplayTest, AnArchiveWithoutAReadableEntryStandsForItself) {
    const std::function<void(const std::string&)> makers[] = {
        [this](const std::string& path) { TestSupport::WriteZip(path, {}); },
        [this](const std::string& path) {
            TestSupport::WriteZip(path, {{"only/", ""}});
        },
        [](const std::string& path) { TestSupport::WriteFile(path, "PK\x03\x04 but nothing more"); },
        [](const std::string&) {}, // missing
    };
    for (const auto& make : makers) {
        const std::string path = dir.File("survey.zip");
        std::filesystem::remove(path);
        make(path);
        UploadFile file;
        file.path = path;
        EXPECT_EQ(file.DisplayPath(), path);
        EXPECT_EQ(file.DisplayName(), "survey.zip");
        file.DetermineType("");
        EXPECT_EQ(file.upload_file_type, Domain::ToInt(UploadFileType::Other));
        file.DetermineType(path);
        EXPECT_EQ(file.upload_file_type, Domain::ToInt(UploadFileType::P2LineList));
    }
}

TEST_F(UploadFileDisplayTest, PlainFilesAreTypedByTheirExtensionInAnyCase) {
    const std::pair<std::string, UploadFileType> cases[] = {
        {"l.p190", UploadFileType::P1},  {"l.P111", UploadFileType::P1},
        {"l.P294", UploadFileType::P2},  {"l.p211", UploadFileType::P2},
        {"l.S", UploadFileType::SPS},    {"l.r", UploadFileType::SPS},
        {"l.x", UploadFileType::Other},  {"l.p190.txt", UploadFileType::Other},
        {"p190", UploadFileType::Other}, {"l.sps", UploadFileType::Other},
        {"l.", UploadFileType::Other},
    };
    for (const auto& [name, type] : cases) {
        UploadFile file = File(name); // need not exist
        file.upload_file_type = Domain::ToInt(UploadFileType::P2LineList);
        EXPECT_EQ(file.DisplayPath(), file.path) << name;
        EXPECT_EQ(file.DisplayName(), name) << name;
        file.DetermineType(file.path + "-other");
        EXPECT_EQ(file.upload_file_type, Domain::ToInt(type)) << name;
    }
}

TEST_F(UploadFileDisplayTest, TheLineListIsTheFileAtExactlyItsPath) {
    const std::string lineList = dir.File("P2/lines.csv");
    struct Case {
        std::string path;
        std::string lineListPath;
        UploadFileType type;
    };
    const Case cases[] = {
        {lineList, lineList, UploadFileType::P2LineList},
        {dir.File("Other/lines.csv"), lineList, UploadFileType::Other},
        {dir.File("P2/LINES.csv"), lineList, UploadFileType::Other},
        {lineList, "", UploadFileType::Other},
        // The extension comes first.
        {dir.File("P2/lines.p294"), dir.File("P2/lines.p294"), UploadFileType::P2},
    };
    for (const Case& c : cases) {
        UploadFile file;
        file.path = c.path;
        file.DetermineType(c.lineListPath);
        EXPECT_EQ(file.upload_file_type, Domain::ToInt(c.type)) << c.path << " / " << c.lineListPath;
    }
}

TEST_F(UploadFileDisplayTest, NothingIsCachedInTheRecord) {
    UploadFile file;
    file.path = Zip("L1.zip", {{"first.p190", "H\n"}});
    const UploadFile before = file;
    EXPECT_EQ(file.DisplayName(), "L1.zip > first.p190");
    EXPECT_EQ(file, before);
    Zip("L1.zip", {{"second.s", "S\n"}});
    EXPECT_EQ(file.DisplayName(), "L1.zip > second.s");
}

} // namespace
