/*
 * RemotePath::Parse splits a slash-separated remote name into segments and records a leading slash
 * as IsAbsolute. Text gives back the input unchanged. EncodedSegments percent-encodes each segment
 * and joins them with plain slashes. Refused names throw App::Exception, whose message holds
 * "Invalid remote name" and the reason but no CR or LF.
 */
#include "transfer/RemotePath.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using App::RemotePath;

TEST(RemotePathTest, SplitsAndEncodesEachName) {
    struct Case {
        std::string path;
        bool absolute;
        std::vector<std::string> segments;
        std::string encoded;
    };
    // The expected encodings drop the leading slash. Spaces become %20; "%", "#", "?" and ";"
    // become %25, %23, %3F and %3B; "." and "~" stay as they are. Each byte of a multi-byte
    // character becomes its own upper-case %XX.
    const std::vector<Case> cases = {
        {"P2/a.p190", false, {"P2", "a.p190"}, "P2/a.p190"},
        {"/Other/doc/r.pdf", true, {"Other", "doc", "r.pdf"}, "Other/doc/r.pdf"},
        {"/", true, {}, ""},
        {"line list 1.txt", false, {"line list 1.txt"}, "line%20list%201.txt"},
        {"M\xC3\xBCller/\xC3\xA9t\xC3\xA9",
         false,
         {"M\xC3\xBCller", "\xC3\xA9t\xC3\xA9"},
         "M%C3%BCller/%C3%A9t%C3%A9"},
        {"a%b#c?d;e", false, {"a%b#c?d;e"}, "a%25b%23c%3Fd%3Be"},
        {"...x/~y", false, {"...x", "~y"}, "...x/~y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto path = RemotePath::Parse(c.path);
        EXPECT_EQ(path.IsAbsolute(), c.absolute);
        EXPECT_EQ(path.Segments(), c.segments);
        // Text keeps the input as given, leading slash included.
        EXPECT_EQ(path.Text(), c.path);
        EXPECT_EQ(path.EncodedSegments(), c.encoded);
    }
}

TEST(RemotePathTest, RefusesNamesThatLeaveTheirFolderOrCarryControlCharacters) {
    struct Case {
        std::string path;
        std::string reason;
    };
    // ".." and "." are refused anywhere in the path. A doubled or trailing slash counts as an
    // empty name. Each byte below 0x20, and 0x7F, is a control character, the embedded NUL
    // included.
    const std::vector<Case> cases = {
        {"", "the name is empty"},
        {"..", "\"..\" is not allowed"},
        {"P2/../../etc/passwd", "\"..\" is not allowed"},
        {"/./x", "\".\" is not allowed"},
        {"P2//a", "empty folder or file name"},
        {"P2/", "empty folder or file name"},
        {"a\r\nDELE b", "control character"},
        {std::string("a\0b", 3), "control character"},
        {"tab\there", "control character"},
        {"del\x7F", "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // The result is discarded; reaching the next line means Parse accepted the name.
            RemotePath::Parse(c.path);
            ADD_FAILURE() << "accepted";
        } catch (const App::Exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("Invalid remote name"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // Even for "a\r\nDELE b", the input's CR and LF are not copied into the message.
            EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
        }
    }
}

} // namespace
