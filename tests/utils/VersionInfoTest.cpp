#include "utils/VersionInfo.h"
#include "utils/VersionInfoUtils.h"

#include "tests/support/TempDir.h"

#include "Version.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Key = Utils::VersionInfo::Key;

TEST(VersionInfo, RunningExecutableHasTheProgramsTexts) {
    const Utils::VersionInfo info;
    EXPECT_EQ(info.GetLastError(), 0);
    EXPECT_EQ(info.GetText(Key::ProductName), "Korvane");
    EXPECT_EQ(info.GetText(Key::CompanyName), "Brell");
    EXPECT_EQ(info.GetProductVersion(), "1.11.0.0");
    EXPECT_EQ(info.GetVersionNumbers(), "1.11.0.0");
    EXPECT_EQ(info.GetLegalCopyright(), Version::LegalCopyright);
    EXPECT_FALSE(info.GetLegalCopyright().empty());
    EXPECT_EQ(info.GetText(Key::LegalTrademarks), Version::LegalTrademarks);
    EXPECT_EQ(info.GetLanguage(), 0x0409);
    EXPECT_EQ(info.GetFixedInfo().Signature, 0xFEEF04BDu);
}

TEST(VersionInfo, FileWithoutResourceReadsEmpty) {
    const TestSupport::TempDir temp;
    TestSupport::WriteFile(temp.File("notes.txt"), "not a program");
    const std::string copy = temp.File("korvane");
    fs::copy_file("/proc/self/exe", copy);
    struct Case {
        std::string file;
        int error;
    };
    for (const Case& c : {Case{temp.File("notes.txt"), ENODATA}, Case{copy, ENODATA},
                          Case{temp.File("missing.exe"), ENOENT}, Case{"", ENOENT}}) {
        Utils::VersionInfo info; // the running executable first, so that stale texts would show
        info.SetFileName(c.file);
        EXPECT_EQ(info.GetFileName(), c.file);
        EXPECT_EQ(info.GetLastError(), c.error) << c.file;
        for (size_t key = 0; key < Utils::VersionInfo::KeyCount; ++key)
            EXPECT_EQ(info.GetText(static_cast<Key>(key)), "") << c.file << " key " << key;
        EXPECT_EQ(info.GetVersionNumbers(), "0.0.0.0") << c.file;
        EXPECT_EQ(info.GetFixedInfo(), Utils::FixedVersionInfo{}) << c.file;
        EXPECT_EQ(info.GetLanguage(), 0);
        EXPECT_EQ(info.GetCodePage(), 0);
    }
}

TEST(VersionInfo, LinkToTheRunningExecutableReadsItsTexts) {
    const TestSupport::TempDir temp;
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), temp.File("link"));
    const Utils::VersionInfo info(temp.File("link"));
    EXPECT_EQ(info.GetLastError(), 0);
    EXPECT_EQ(info.GetProductVersion(), "1.11.0.0");
}

TEST(VersionTexts, NameAndVersionAreFixed) {
    EXPECT_EQ(Utils::GetProductName(), "Korvane");
    EXPECT_EQ(Utils::GetProductVersion(), "1.11");
    EXPECT_EQ(Utils::GetProductNameAndVersion(), "Korvane 1.11");
    // The fixed text and the generated version resource must not drift apart.
    EXPECT_EQ(Utils::FormatVersion(Version::ProductVersion), Utils::GetProductVersion());
    EXPECT_EQ(Utils::GetProductName(), Version::ProductName);
}

struct FormatCase {
    const char* version;
    const char* expected;
};

class FormatVersionCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatVersionCases, GivesMajorAndTwoDigitMinor) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::FormatVersion(c.version), c.expected) << "'" << c.version << "'";
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatVersionCases,
                         ::testing::Values(FormatCase{"1.11.0.0", "1.11"}, FormatCase{"1.5", "1.05"},
                                           FormatCase{"2", "2.00"}, FormatCase{"1.123", "1.123"},
                                           FormatCase{"1.2.3", "1.02"}, FormatCase{" 3 . 7 ", "3.07"},
                                           FormatCase{"", "0.00"}, FormatCase{"abc", "0.00"},
                                           FormatCase{"1.x", "1.00"}, FormatCase{".", "0.00"}));

} // namespace
