/*
 * Exercises App::IniFile in memory and on disk. Text is parsed into sections and lines, looked up
 * by ASCII-case-insensitive names, edited in place, and written back with LF line ends. The disk
 * tests check that Load treats a missing file as empty. They also check that a failed Save names
 * the path, keeps the old file and leaves no temporary file, and that file modes and symbolic
 * links come out as expected.
 */
#include "app/IniFile.h"

#include "tests/support/DiskLimits.h"
#include "tests/support/TempDir.h"
#include "tests/support/UmaskGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::FolderEntries;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Masks off the file type bits so only the permission bits remain; a regular 0600 file gives 0600.
// If stat fails, the zeroed struct gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The BOM is dropped, CRLF becomes LF and "[ FTP ]" is trimmed to FTP. The second [window] section
// is merged into [Window] under its first spelling, so Main_Left follows that section's other
// lines. Key names are trimmed but values keep their spaces. Everything after the first '=' is
// value, so ';' and '#' inside it are not comments.
TEST(IniFileText, KeepsEverythingInFileOrderAndWritesLf) {
    const std::string input = "\xEF\xBB\xBF; written by hand\r\n"
                              "[Window]\r\n"
                              "Main_Top=10\r\n"
                              "  Unknown Key  =  spaced value \r\n"
                              "; a comment\r\n"
                              "not a key line\r\n"
                              "\r\n"
                              "[ FTP ]\n"
                              "pwd=a=b;c#d\n"
                              "empty=\n"
                              "[window]\n"
                              "Main_Left=20\n";
    const App::IniFile ini(input);

    EXPECT_EQ(ini.ToText(), "; written by hand\n"
                            "\n"
                            "[Window]\n"
                            "Main_Top=10\n"
                            "Unknown Key=  spaced value \n"
                            "; a comment\n"
                            "not a key line\n"
                            "Main_Left=20\n"
                            "\n"
                            "[FTP]\n"
                            "pwd=a=b;c#d\n"
                            "empty=\n");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Window", "FTP"}));
    EXPECT_EQ(ini.ReadString("FTP", "pwd", "x"), "a=b;c#d");
    EXPECT_EQ(ini.ReadString("Window", "Unknown Key", "x"), "  spaced value ");
    EXPECT_EQ(ini.ReadString("FTP", "empty", "x"), "");
    // Comment lines and lines without '=' survive in the output but are not keys.
    EXPECT_FALSE(ini.ValueExists("Window", "; a comment"));
    EXPECT_FALSE(ini.ValueExists("Window", "not a key line"));
}

// Only ASCII letters are folded when names are compared. A trailing space in the key or an extra
// letter in the section name makes a different name.
TEST(IniFileText, NamesAreComparedWithoutRegardToAsciiCase) {
    const App::IniFile ini("[Application]\nView_Log=1\n[\xC3\x84]\nk=2\n");
    const struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"APPLICATION", "view_log", "1"},
        {"application", "VIEW_LOG", "1"},
        {"Application", "View_Log ", "default"},
        {"Applications", "View_Log", "default"},
        {"\xC3\x84", "K", "2"},
        // Only ASCII letters fold: Ä and ä are different names.
        {"\xC3\xA4", "k", "default"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(ini.ValueExists(c.section, c.key), std::string(c.expected) != "default") << c.key;
    }
}

TEST(IniFileEdit, WritesInPlaceOrAtTheEndOfTheSection) {
    App::IniFile ini("[A]\nFirst=1\nSecond=2\n[B]\nx=y\n");

    // The existing key keeps its spelling First and its place; only its value changes.
    ini.WriteString("a", "FIRST", "one");
    // A new key goes after the last line of its section, before the blank line that precedes [B].
    ini.WriteString("A", "Third", "3");
    // A missing section is added at the end. Each CR and each LF in the value becomes one space,
    // so "line\r\nbreak" becomes "line  break" and cannot start a new line.
    ini.WriteString("C", "new", "line\r\nbreak");

    EXPECT_EQ(ini.ToText(), "[A]\nFirst=one\nSecond=2\nThird=3\n\n[B]\nx=y\n\n[C]\nnew=line  break\n");
}

TEST(IniFileEdit, DeletesKeysAndSections) {
    App::IniFile ini("[A]\nk=1\nother=2\nK=3\n[B]\nk=4\n");

    // One call removes every case-insensitive match, here both k=1 and K=3, and reports true; a
    // second call finds nothing.
    EXPECT_TRUE(ini.DeleteKey("A", "k"));
    EXPECT_FALSE(ini.DeleteKey("A", "k"));
    EXPECT_FALSE(ini.DeleteKey("Missing", "k"));
    ini.EraseSection("b");

    EXPECT_EQ(ini.ToText(), "[A]\nother=2\n");
    EXPECT_EQ(ini.ReadSectionValues("A"), (std::vector<App::IniFile::KeyValue>{{"other", "2"}}));
}

TEST(IniFileDisk, SaveAndLoadRoundTrip) {
    const TestSupport::TempDir temp;
    App::IniFile ini;
    ini.WriteString("FTP", "pwd", " p=w;d# ");
    ini.WriteString("FTP", "host", "ftp.example.com");
    std::string errorText;

    ASSERT_TRUE(ini.Save(temp.File("p.kvnproj"), errorText)) << errorText;
    App::IniFile loaded;
    ASSERT_TRUE(loaded.Load(temp.File("p.kvnproj"), errorText)) << errorText;

    // Leading and trailing spaces, '=', ';' and '#' in the value are written as they are and read
    // back unchanged. The folder must end up holding only the target.
    EXPECT_EQ(ReadFile(temp.File("p.kvnproj")), "[FTP]\npwd= p=w;d# \nhost=ftp.example.com\n");
    EXPECT_EQ(loaded.ReadString("FTP", "pwd", ""), " p=w;d# ");
    EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"p.kvnproj"});
}

TEST(IniFileDisk, MissingFileLoadsEmptyAndUnreadableOneIsReported) {
    const TestSupport::TempDir temp;
    fs::create_directory(temp.File("folder.ini"));
    App::IniFile ini("[A]\nk=v\n");
    std::string errorText = "stale";

    // A directory at the path cannot be read: Load fails, names the path in errorText, and keeps
    // the earlier content loaded.
    EXPECT_FALSE(ini.Load(temp.File("folder.ini"), errorText));
    EXPECT_NE(errorText.find("folder.ini"), std::string::npos) << errorText;
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");

    // A missing file is not an error: errorText is cleared and the content is emptied.
    EXPECT_TRUE(ini.Load(temp.File("missing.ini"), errorText));
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(ini.ToText(), "");
}

TEST(IniFileDisk, NewFilesAreOwnerOnlyAndReplacedFilesKeepTheirMode) {
    const TestSupport::TempDir temp;
    const App::IniFile ini("[A]\nk=v\n");
    std::string errorText;

    ASSERT_TRUE(ini.Save(temp.File("new.ini"), errorText)) << errorText;
    WriteFile(temp.File("shared.ini"), "old");
    // When the replaced file's mode is carried over, group write is dropped, so 0664 comes back as
    // 0644, while a new file gets 0600.
    chmod(temp.File("shared.ini").c_str(), 0664);
    ASSERT_TRUE(ini.Save(temp.File("shared.ini"), errorText)) << errorText;
    // A file holding a password is owner-only whatever it replaces.
    WriteFile(temp.File("secret.ini"), "old");
    chmod(temp.File("secret.ini").c_str(), 0644);
    // The third argument forces 0600 even over a 0644 file.
    ASSERT_TRUE(ini.Save(temp.File("secret.ini"), errorText, true)) << errorText;

    EXPECT_EQ(ModeOf(temp.File("new.ini")), 0600u);
    // Kept, but never writable by group or others.
    EXPECT_EQ(ModeOf(temp.File("shared.ini")), 0644u);
    EXPECT_EQ(TestSupport::StatMode(temp.File("secret.ini")), "600");
}

TEST(IniFileDisk, LinkStaysALinkToTheReplacedFile) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("real.ini"), "old");
    fs::create_symlink("real.ini", temp.File("link.ini"));
    std::string errorText;

    // Saving through the link writes the target's content and leaves the link in place.
    ASSERT_TRUE(App::IniFile("[A]\nk=v\n").Save(temp.File("link.ini"), errorText)) << errorText;

    EXPECT_TRUE(fs::is_symlink(temp.File("link.ini")));
    EXPECT_EQ(ReadFile(temp.File("real.ini")), "[A]\nk=v\n");
}

// Each failure leaves the old file as it was and no temporary file behind.
TEST(IniFileDisk, FailedSaveKeepsTheOldFile) {
    const TestSupport::TempDir temp;
    const App::IniFile ini("[A]\nkey=a value longer than the limit\n");
    const std::string path = temp.File("s.ini");
    std::string errorText;

    WriteFile(path, "[A]\nkey=old\n");
    // With the file at 0444, Save fails and names the path.
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(ini.Save(path, errorText));
    EXPECT_NE(errorText.find(path), std::string::npos) << errorText;
    chmod(path.c_str(), 0644);

    {
        // The new text is longer than the 8-byte limit, so Save fails while writing it; the limit
        // ends with this scope.
        const TestSupport::FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Active());
        EXPECT_FALSE(ini.Save(path, errorText));
    }
    EXPECT_NE(errorText.find(path), std::string::npos) << errorText;

    // A missing folder is not created; Save fails and names the path.
    EXPECT_FALSE(ini.Save(temp.File("missing/s.ini"), errorText));
    EXPECT_NE(errorText.find("missing/s.ini"), std::string::npos) << errorText;

    // After all three failures the old content is intact and no temporary file remains.
    EXPECT_EQ(ReadFile(path), "[A]\nkey=old\n");
    EXPECT_EQ(FolderEntries(temp.Path()), std::set<std::string>{"s.ini"});
}

} // namespace
