/*
 * Tests the parsing of the update control file, version comparison, and the helpers that turn its
 * entries into download addresses and local file names. ParseUpdateControlFile fills an
 * UpdateControlFile from INI-like text or fills a message, and a refused text leaves the target as
 * it was. ResolveUpdateFileUrl resolves entries against the control file's own address,
 * UpdateFileName picks the saved name from such an address, and RefuseUpdateFiles checks a whole
 * entry list at once, giving an empty string when it accepts it.
 */
#include "transfer/UpdateControlFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using App::UpdateControlFile;
using Lines = std::vector<std::string>;

// Builds count lines file=part-N.bin numbered from 0, so FileLines(33) ends with part-32.bin, one
// past the limit of 32.
std::string FileLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "file=part-" + std::to_string(i) + ".bin\n";
    return lines;
}

// The text opens with a UTF-8 byte order mark and uses CRLF ends; section and key names match in
// any case, spaces around key and value are trimmed, comments and unknown keys are skipped, file
// lines in other sections are ignored, and whats_new lines are kept verbatim with inner blank
// lines but without the final one.
TEST(UpdateControlFile, ReadsTheVersionTheFilesInOrderAndTheWhatsNewLinesAsTheyStand) {
    const std::string text = "\xEF\xBB\xBF# Korvane updates\r\n"
                             "[Update]\r\n"
                             "; the newest release\r\n"
                             " Version = 1.12.0.0 \r\n"
                             "mirror=unused\r\n"
                             "file=korvane-1.12-setup.tar.gz\r\n"
                             "FILE=https://downloads.example.com/Korvane_Release.pdf\r\n"
                             "[other]\r\n"
                             "file=not-this-one\r\n"
                             "[whats_new]\r\n"
                             "Version: 1.12\r\n"
                             "  - file=value lines; # and [brackets] stay as they are\r\n"
                             "\r\n"
                             "Version: 1.11\r\n"
                             "\r\n";
    UpdateControlFile control;
    std::string error;
    // ASSERT stops the test on a failed parse and prints the message the parser filled.
    ASSERT_TRUE(App::ParseUpdateControlFile(text, control, error)) << error;
    EXPECT_EQ(control.version, "1.12.0.0");
    EXPECT_EQ(control.files,
              (Lines{"korvane-1.12-setup.tar.gz", "https://downloads.example.com/Korvane_Release.pdf"}));
    EXPECT_EQ(control.whatsNew,
              (Lines{"Version: 1.12", "  - file=value lines; # and [brackets] stay as they are", "",
                     "Version: 1.11"}));
}

// Each text must be refused with exactly this message; a file line under whats_new does not count
// as a file to download.
TEST(UpdateControlFile, RefusesATextWithoutAValidVersionOrWithoutFiles) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "The update control file gives no valid version"},
        {"<html>Not found</html>", "The update control file gives no valid version"},
        {"[update]\nversion=1.x\nfile=a.tar.gz\n", "The update control file gives no valid version"},
        {"[update]\nversion=1.2.3.4.5\nfile=a.tar.gz\n", "The update control file gives no valid version"},
        {"[update]\nversion=1.12\n[whats_new]\nfile=a.tar.gz\n",
         "The update control file names no file to download"},
        {"[update]\nversion=1.12\n" + FileLines(1000),
         "The update control file names 1000 files to download, more than an update has (at most 32)"},
        {"[update]\nversion=1.12\n" + FileLines(33),
         "The update control file names 33 files to download, more than an update has (at most 32)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UpdateControlFile control;
        // A sentinel: the check below shows that a refused parse writes nothing into the target,
        // not even a version it read.
        control.version = "kept";
        std::string error;
        EXPECT_FALSE(App::ParseUpdateControlFile(c.text, control, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(control.version, "kept");
    }
}

// Exactly 32 files pass; with the 33-file case above this makes the bound inclusive.
TEST(UpdateControlFile, AsManyFilesAsAReleaseMayHaveAreRead) {
    UpdateControlFile control;
    std::string error;
    ASSERT_TRUE(App::ParseUpdateControlFile("[update]\nversion=1.12\n" + FileLines(32), control, error))
        << error;
    EXPECT_EQ(control.files.size(), 32u);
    EXPECT_EQ(control.files.back(), "part-31.bin");
}

// CompareVersions gives 1, 0 or -1, or nullopt when a side cannot be read; parts compare as
// numbers (1.9 < 1.11, 1.05 = 1.5), missing parts count as zero, surrounding spaces are ignored,
// and an empty part or a minus sign makes the version unreadable.
TEST(UpdateControlFile, VersionsCompareNumberByNumber) {
    const struct {
        std::string a, b;
        std::optional<int> result;
    } cases[] = {
        {"1.12", "1.11", 1},         {"1.11", "1.12", -1},          {"1.11.0.0", "1.11", 0},
        {"1.11.0.1", "1.11", 1},     {"1.9", "1.11", -1},           {"2", "1.99.99.99", 1},
        {" 1.5 ", "1.05", 0},        {"1..2", "1.2", std::nullopt}, {"", "1", std::nullopt},
        {"1.-2", "1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(App::CompareVersions(c.a, c.b), c.result);
    }
}

TEST(UpdateControlFile, AddressesOfTheControlFileAndItsFiles) {
    EXPECT_EQ(App::UpdateControlFileUrl("https://www.brell.example/", "Korvane"),
              "https://www.brell.example/media/software/korvane/Korvane.inf");
    // Entries resolve like links in a page: a plain name or subfolder lands beside the control
    // file with spaces percent-encoded, .. climbs one folder, a leading slash starts at the host
    // root, and a full address keeps its scheme in any case.
    const std::string control = "http://127.0.0.1:8000/media/software/korvane/Korvane.inf";
    const struct {
        std::string entry, url;
    } cases[] = {
        {"korvane-1.12-setup.tar.gz",
         "http://127.0.0.1:8000/media/software/korvane/korvane-1.12-setup.tar.gz"},
        {"files/a b.pdf", "http://127.0.0.1:8000/media/software/korvane/files/a%20b.pdf"},
        {"../common/readme.txt", "http://127.0.0.1:8000/media/software/common/readme.txt"},
        {"/top.zip", "http://127.0.0.1:8000/top.zip"},
        {"HTTPS://mirror.example.com/k.tar.gz", "HTTPS://mirror.example.com/k.tar.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(App::ResolveUpdateFileUrl(control, c.entry), c.url) << c.entry;
}

// The name is the last segment after percent-decoding, without the query, so an encoded slash
// still splits and ..%2F..%2Fetc%2Fpasswd is saved as passwd; empty, dot-dot, backslash, control,
// invisible or direction-changing characters and bytes that are not UTF-8 give nullopt, while
// non-ASCII letters stay.
TEST(UpdateControlFile, ADownloadIsSavedUnderItsLastPathSegmentAndNeverOutsideItsFolder) {
    const struct {
        std::string url;
        std::optional<std::string> name;
    } cases[] = {
        {"http://h/media/korvane-1.12-setup.tar.gz", "korvane-1.12-setup.tar.gz"},
        {"http://h/media/a%20b.pdf?x=1", "a b.pdf"},
        {"http://h/media/", std::nullopt},
        {"http://h/media/..", std::nullopt},
        {"http://h/media/%2e%2e", std::nullopt},
        {"http://h/media/a%5Cb", std::nullopt},
        {"http://h/media/a%0Ab", std::nullopt},
        {"http://h/media/%E2%80%AEfdp.sh", std::nullopt},   // U+202E right-to-left override
        {"http://h/media/setup%E2%81%A6.sh", std::nullopt}, // U+2066 left-to-right isolate
        {"http://h/media/a%C2%85b", std::nullopt},          // U+0085, a C1 control
        {"http://h/media/a%E2%80%8Bb", std::nullopt},       // U+200B zero width space
        {"http://h/media/a%FFb", std::nullopt},             // not UTF-8
        {"http://h/media/a%09b", std::nullopt},
        {"http://h/media/r%C3%A9sum%C3%A9-%E6%9B%B4%E6%96%B0.pdf", "r\u00E9sum\u00E9-\u66F4\u65B0.pdf"},
        {"http://h/media/..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(App::UpdateFileName(c.url), c.name) << c.url;
}

TEST(UpdateControlFile, FilesThatCannotBeSavedAsTheyShowOrWouldLeaveHttpsAreRefused) {
    const struct {
        std::string control;
        Lines entries;
        std::string refusal;
    } cases[] = {
        {"https://w.example/k/K.inf", {"setup.tar.gz", "https://m.example/notes.pdf"}, ""},
        {"http://w.example/k/K.inf", {"setup.tar.gz", "http://m.example/notes.pdf"}, ""},
        {"https://w.example/k/K.inf",
         {"setup.tar.gz", "http://m.example/notes.pdf"},
         "The update control file came over https but names a file on plain http: "
         "http://m.example/notes.pdf"},
        {"https://w.example/k/K.inf",
         {"setup.tar.gz", "\u202Ehs.pdf"},
         "The update control file names a file that cannot be saved under its name: \\u202Ehs.pdf"},
        {"http://w.example/k/K.inf",
         {"files/"},
         "The update control file names a file that cannot be saved under its name: files/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        EXPECT_EQ(App::RefuseUpdateFiles(c.control, c.entries), c.refusal);
    }
}

} // namespace
