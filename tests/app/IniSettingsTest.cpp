/*
 * Tests App::IniSettings, which loads an INI file when constructed, keeps reads and writes in
 * memory, and saves on UpdateFile or when the object is destroyed. It replaces the file only if
 * the text changed. The tests cover missing folders, keeping unknown content, read-only use, and
 * failed loads and saves. They then check the typed values: locale-independent integers and
 * booleans, quoted strings, counted lists, ISO 8601 date-times and window placements. The last
 * test checks how XDG_CONFIG_HOME decides the default settings location.
 */
#include "app/IniSettings.h"

#include "utils/PathUtils.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// A new inode after a save shows the file was replaced by a new one. If stat fails, this gives 0.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

// Builds a list item's key; Item("list", 2) gives "list_2".
std::string Item(const std::string& key, int index) {
    return key + "_" + std::to_string(index);
}

TEST(IniSettingsFile, MissingFolderAndFileAreCreatedOnConstruction) {
    const TestSupport::TempDir temp;
    // Two missing folder levels lie above the file. Both exist, and the file is there and empty,
    // once the object is gone.
    const std::string path = temp.File("Project/sub/a.kvnproj");
    {
        const App::IniSettings settings(path);
        EXPECT_TRUE(settings.IsOk()) << settings.GetErrorText();
        EXPECT_EQ(settings.GetPath(), path);
    }
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(ReadFile(path), "");
}

TEST(IniSettingsFile, UnknownContentIsKeptAndNewKeysFollowIt) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("Korvane.ini");
    WriteFile(path, "[APPLICATION]\r\nfuture_key=x=1;2\r\nview_log=0\r\n[Other]\r\n; note\r\nk=v\r\n");
    {
        // Lookups ignore case, so view_log keeps its spelling and place and current_project is
        // added after it. CRLF endings come back as LF.
        App::IniSettings settings(path);
        settings.WriteBool("application", "View_Log", true);
        settings.WriteString("APPLICATION", "current_project", "P=1; #2");
    }
    EXPECT_EQ(ReadFile(path), "[APPLICATION]\nfuture_key=x=1;2\nview_log=1\ncurrent_project=P=1; #2\n\n"
                              "[Other]\n; note\nk=v\n");
    const App::IniSettings settings(path);
    EXPECT_EQ(settings.ReadString("APPLICATION", "CURRENT_PROJECT", ""), "P=1; #2");
}

// The file is replaced only when its content changes, so a read costs no write.
TEST(IniSettingsFile, UnchangedContentIsNotRewritten) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("Korvane.ini");
    WriteFile(path, "[Window]\nMain_Top=1\n");
    const ino_t before = InodeOf(path);
    {
        const App::IniSettings settings(path);
        EXPECT_EQ(settings.ReadInteger("Window", "Main_Top", 0), 1);
    }
    // Only reading keeps the same inode, so nothing was written; a changed value replaces the
    // file.
    EXPECT_EQ(InodeOf(path), before);
    {
        App::IniSettings settings(path);
        settings.WriteInteger("Window", "Main_Top", 2);
    }
    EXPECT_NE(InodeOf(path), before);
    EXPECT_EQ(ReadFile(path), "[Window]\nMain_Top=2\n");
}

TEST(IniSettingsFile, ReadOnlyObjectNeverWrites) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("a.ini"), "[A]\r\nk=1\r\n");
    {
        // The second argument makes the object read-only. Writes change only the values in memory
        // and UpdateFile reports false. The file keeps its CRLF text, and a missing folder is not
        // created.
        App::IniSettings settings(temp.File("a.ini"), true);
        settings.WriteInteger("A", "k", 2);
        EXPECT_EQ(settings.ReadInteger("A", "k", 0), 2);
        EXPECT_FALSE(settings.UpdateFile());
        App::IniSettings missing(temp.File("sub/b.ini"), true);
        missing.WriteInteger("A", "k", 2);
    }
    EXPECT_EQ(ReadFile(temp.File("a.ini")), "[A]\r\nk=1\r\n");
    EXPECT_FALSE(fs::exists(temp.File("sub")));
}

TEST(IniSettingsFile, FailedSaveIsReported) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    WriteFile(path, "[A]\nk=1\n");
    chmod(path.c_str(), 0444);
    // Stderr is captured across the object's whole life, including its destruction, because the
    // message is only checked afterwards.
    testing::internal::CaptureStderr();
    {
        App::IniSettings settings(path);
        EXPECT_TRUE(settings.IsOk());
        settings.WriteInteger("A", "k", 2);

        EXPECT_FALSE(settings.UpdateFile());
        // A failed save turns IsOk false and keeps the written value in memory.
        EXPECT_FALSE(settings.IsOk());
        EXPECT_NE(settings.GetErrorText().find(path), std::string::npos) << settings.GetErrorText();
        EXPECT_EQ(settings.ReadInteger("A", "k", 0), 2);
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_NE(stderrText.find("Settings not saved: Cannot write " + path), std::string::npos) << stderrText;
    EXPECT_EQ(ReadFile(path), "[A]\nk=1\n");
}

TEST(IniSettingsFile, FileThatCannotBeReadGivesDefaultsAndIsLeftAlone) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    // A directory at the path makes loading fail. From then on, writes are dropped, reads give the
    // default, and the directory is never replaced.
    fs::create_directory(path);
    {
        App::IniSettings settings(path);
        EXPECT_FALSE(settings.IsOk());
        EXPECT_NE(settings.GetErrorText().find(path), std::string::npos);
        settings.WriteString("A", "k", "v");
        EXPECT_EQ(settings.ReadString("A", "k", "def"), "def");
        EXPECT_FALSE(settings.ValueExists("A", "k"));
        EXPECT_FALSE(settings.UpdateFile());
    }
    EXPECT_TRUE(fs::is_directory(path));
}

TEST(IniSettingsValues, NumbersAndBooleansIgnoreTheProcessLocale) {
    // With CommaLocale active, numbers and booleans must still be written and parsed the same way.
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active());
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    WriteFile(path, "[A]\nspaced= 42 \nplus=+7\ntext=12abc\nbig=2147483648\nyes=TRUE\nno=false\nodd=2\n");
    {
        App::IniSettings settings(path);
        settings.WriteInteger("A", "negative", -1234567);
        settings.WriteBool("A", "on", true);
        settings.WriteBool("A", "off", false);
        EXPECT_EQ(settings.ReadInteger("A", "negative", 0), -1234567);
        // Surrounding spaces are ignored and a leading '+' is accepted. Trailing text ("12abc") or
        // a value above the int range (2147483648) gives the default.
        EXPECT_EQ(settings.ReadInteger("A", "spaced", 0), 42);
        EXPECT_EQ(settings.ReadInteger("A", "plus", 0), 7);
        EXPECT_EQ(settings.ReadInteger("A", "text", 5), 5);
        EXPECT_EQ(settings.ReadInteger("A", "big", 5), 5);
        EXPECT_EQ(settings.ReadInteger("A", "missing", 5), 5);
        // Boolean words match in any case and any nonzero integer such as 2 is true. Text that is
        // neither, like "12abc", gives the default.
        EXPECT_TRUE(settings.ReadBool("A", "yes", false));
        EXPECT_FALSE(settings.ReadBool("A", "no", true));
        EXPECT_TRUE(settings.ReadBool("A", "odd", false));
        EXPECT_TRUE(settings.ReadBool("A", "text", true));
        EXPECT_FALSE(settings.ReadBool("A", "missing", false));
    }
    // Booleans are written as 1 and 0.
    EXPECT_NE(ReadFile(path).find("negative=-1234567\non=1\noff=0\n"), std::string::npos) << ReadFile(path);
}

TEST(IniSettingsValues, QuotedTextIsWrappedAndUnwrapped) {
    const TestSupport::TempDir temp;
    App::IniSettings settings(temp.File("a.ini"));
    // The fourth argument 1 wraps the value in << and >> so its padding survives. Reading with 1
    // removes such a wrapper, even from a value written plain; reading with 0 returns the stored
    // text.
    settings.WriteString("A", "quoted", " padded ", 1);
    settings.WriteString("A", "plain", "<<x>>");

    EXPECT_EQ(settings.ReadString("A", "quoted", "", 0), "<< padded >>");
    EXPECT_EQ(settings.ReadString("A", "quoted", "", 1), " padded ");
    EXPECT_EQ(settings.ReadString("A", "plain", "", 1), "x");
    EXPECT_EQ(settings.ReadString("A", "plain", "", 0), "<<x>>");
}

// --- lists

struct ListCase {
    const char* name;
    const char* stored;
    std::vector<std::string> expected;
};

// Lets gtest report a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
    *out << c.name;
}

class StoredLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(StoredLists, ReadsTheItemsBelowTheCountInIndexOrder) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("a.ini"), GetParam().stored);
    const App::IniSettings settings(temp.File("a.ini"));
    EXPECT_EQ(settings.ReadStringList("APPLICATION", "recent_projects"), GetParam().expected);
}

// Items below the count are read in index order, gaps are skipped, and items at or above the count
// are ignored. Without a count, indexes up to 99 are read, so recent_projects_100 is left out. A
// count of INT_MAX must not stall, names match in any case, and "01", "1a" or another prefix are
// not item keys.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredLists,
    ::testing::Values(
        ListCase{"CountAndItems",
                 "[APPLICATION]\nrecent_projects_Count=2\nrecent_projects_0=a\nrecent_projects_1=b\n",
                 {"a", "b"}},
        ListCase{"ItemRemovedByHand",
                 "[APPLICATION]\nrecent_projects_Count=3\nrecent_projects_0=a\nrecent_projects_2=c\n",
                 {"a", "c"}},
        ListCase{"ItemsBeyondTheCount",
                 "[APPLICATION]\nrecent_projects_Count=1\nrecent_projects_0=a\nrecent_projects_1=b\n",
                 {"a"}},
        ListCase{"CountMissingReadsUpToTheDefaultCount",
                 "[APPLICATION]\nrecent_projects_5=f\nrecent_projects_0=a\nrecent_projects_99=z\nrecent_"
                 "projects_100=x\n",
                 {"a", "f", "z"}},
        ListCase{"HugeCountDoesNotStall",
                 "[application]\nRECENT_PROJECTS_COUNT=2147483647\nRecent_Projects_3=d\n",
                 {"d"}},
        ListCase{"OtherNamesAreNotItems",
                 "[APPLICATION]\nrecent_projects_Count=5\nrecent_projects_01=x\nrecent_projects_1a=y\nrecent_"
                 "projectsX_1=z\n",
                 {}},
        ListCase{"NoList", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Shrinking a 150-item list deletes every old item. The count keeps its place, while the new items
// are appended at the end of the section, after after=kept.
TEST(IniSettingsLists, ShorterListLeavesNoStaleItems) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    std::string stored = "[A]\nlist_Count=150\n";
    for (int i = 0; i < 150; ++i)
        stored += Item("list", i) + "=old\n";
    WriteFile(path, stored + "after=kept\n");
    {
        App::IniSettings settings(path);
        settings.WriteStringList("A", "list", {"x", "y", "z"});
    }
    EXPECT_EQ(ReadFile(path), "[A]\nlist_Count=3\nafter=kept\nlist_0=x\nlist_1=y\nlist_2=z\n");
}

TEST(IniSettingsLists, RoundTripWithAndWithoutUnderscore) {
    const TestSupport::TempDir temp;
    // Items holding '=', an empty item and one starting with ';' must all round-trip as values.
    const std::vector<std::string> items{"p=1", "", "; not a comment", "x"};
    App::IniSettings settings(temp.File("a.ini"));
    settings.WriteStringList("A", "u", {"a", "b", "c", "d", "e"});
    settings.WriteStringList("A", "u", items);
    // With false the name and index are joined without an underscore, so "n1" is checked to be
    // gone after the shorter list, as "u_4" is.
    settings.WriteStringList("A", "n", {"1", "2", "3"}, false);
    settings.WriteStringList("A", "n", {"9"}, false);

    EXPECT_EQ(settings.ReadStringList("A", "u"), items);
    EXPECT_EQ(settings.ReadStringList("A", "n", false), std::vector<std::string>{"9"});
    EXPECT_FALSE(settings.ValueExists("A", "u_4"));
    EXPECT_FALSE(settings.ValueExists("A", "n1"));
    EXPECT_TRUE(settings.ValueExists("A", "u"));
    EXPECT_FALSE(settings.ValueExists("A", "n"));
}

// --- date-times

TEST(IniSettingsDates, WallClockTimeWithMillisecondsRoundTrips) {
    // The fraction must use '.' even under CommaLocale.
    const TestSupport::CommaLocale comma;
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    const TDateTime written = TDateTime::Encode(2024, 5, 17, 14, 7, 9, 250);
    // A date in 1899 with 5 ms checks that early dates and small millisecond values keep all three
    // digits ("005").
    const TDateTime early = TDateTime::Encode(1899, 12, 29, 6, 30, 0, 5);
    {
        App::IniSettings settings(path);
        settings.WriteDateTime("APPLICATION", "last_update_check", written);
        settings.WriteDateTime("APPLICATION", "early", early);
        // A value too large to be a date is written as an empty value, which reads back as the
        // fallback.
        settings.WriteDateTime("APPLICATION", "invalid", TDateTime(1e300));
    }
    EXPECT_EQ(ReadFile(path), "[APPLICATION]\nlast_update_check=2024-05-17T14:07:09.250Z\n"
                              "early=1899-12-29T06:30:00.005Z\ninvalid=\n");
    App::IniSettings settings(path);
    const TDateTime fallback = TDateTime::Encode(2000, 1, 1);
    EXPECT_EQ(settings.ReadDateTime("APPLICATION", "last_update_check", fallback), written);
    EXPECT_EQ(settings.ReadDateTime("APPLICATION", "early", fallback), early);
    EXPECT_EQ(settings.ReadDateTime("APPLICATION", "invalid", fallback), fallback);
}

struct DateCase {
    const char* text;
    // nullopt means the text must be rejected and the fallback returned.
    std::optional<TDateTime::Parts> expected;
};

void PrintTo(const DateCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class DateTexts : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTexts, ReadAsIso8601OrTheDefault) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("a.ini"), std::string("[A]\nd=") + GetParam().text + "\n");
    App::IniSettings settings(temp.File("a.ini"), true);
    const TDateTime fallback = TDateTime::Encode(1999, 9, 9);
    const TDateTime read = settings.ReadDateTime("A", "d", fallback);
    if (GetParam().expected)
        EXPECT_EQ(read.Decode(), *GetParam().expected) << GetParam().text;
    else
        EXPECT_EQ(read, fallback) << GetParam().text;
}

// A one-digit fraction ".2" is 200 ms, and digits past the third are dropped (".2509" is 250). A
// space may separate date and time, seconds may be left out, and a date alone is midnight.
// Rejected: a date that does not exist, hour 24, trailing text, a one-digit month, an hour without
// minutes, and other field orders.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateTexts,
    ::testing::Values(DateCase{"2024-05-17T14:07:09.250Z", TDateTime::Parts{2024, 5, 17, 14, 7, 9, 250}},
                      DateCase{"2024-05-17T14:07:09.2Z", TDateTime::Parts{2024, 5, 17, 14, 7, 9, 200}},
                      DateCase{"2024-05-17T14:07:09.2509", TDateTime::Parts{2024, 5, 17, 14, 7, 9, 250}},
                      DateCase{"2024-05-17 14:07", TDateTime::Parts{2024, 5, 17, 14, 7, 0, 0}},
                      DateCase{"2024-05-17", TDateTime::Parts{2024, 5, 17, 0, 0, 0, 0}},
                      // An offset is taken off, across midnight and month ends.
                      DateCase{"2024-05-17T01:00:00+02:00", TDateTime::Parts{2024, 5, 16, 23, 0, 0, 0}},
                      DateCase{"2024-02-29T23:30:00-0100", TDateTime::Parts{2024, 3, 1, 0, 30, 0, 0}},
                      DateCase{"", std::nullopt}, DateCase{"yesterday", std::nullopt},
                      DateCase{"2023-02-29T00:00:00Z", std::nullopt},
                      DateCase{"2024-05-17T24:00:00Z", std::nullopt},
                      DateCase{"2024-05-17T14:07:09Zjunk", std::nullopt}, DateCase{"2024-5-17", std::nullopt},
                      DateCase{"2024-05-17T14", std::nullopt},
                      DateCase{"17.05.2024 14:07:09", std::nullopt}));

TEST(IniSettingsDates, LocaleTextIsMigratedWhenAsked) {
    // setlocale's returned text may be overwritten by the next call, so it is copied before
    // LC_TIME changes.
    const char* previous = std::setlocale(LC_TIME, nullptr);
    const std::string saved = previous ? previous : "C";
    // In the C locale the old text reads as month/day/year.
    std::setlocale(LC_TIME, "C");
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    WriteFile(path, "[A]\nold=05/17/24 14:07:09\nkept=05/17/24 14:07:09\n");
    const TDateTime expected = TDateTime::Encode(2024, 5, 17, 14, 7, 9);
    {
        App::IniSettings settings(path);
        // With the fourth argument true, locale text that parses is rewritten in ISO form; with
        // false it is left as it is and the default comes back.
        EXPECT_EQ(settings.ReadDateTime("A", "old", TDateTime(), true), expected);
        EXPECT_EQ(settings.ReadDateTime("A", "kept", TDateTime(), false), TDateTime());
    }
    std::setlocale(LC_TIME, saved.c_str());
    EXPECT_EQ(ReadFile(path), "[A]\nold=2024-05-17T14:07:09.000Z\nkept=05/17/24 14:07:09\n");
}

// --- window placements

TEST(IniSettingsPlacements, SixKeysRoundTripInOrder) {
    const TestSupport::TempDir temp;
    const std::string path = temp.File("a.ini");
    // The fields are Top, Left, Height, Width, State and Visible, in the order the keys are
    // written. A negative top and a large left are stored as given.
    const App::FormPlacement placement{-30, 5000, 600, 800, 2, false};
    {
        App::IniSettings settings(path);
        settings.WriteWindowPlacement("Window", "Main", placement);
        settings.WriteInteger("Window", "Main_SplitterPos", 300);
    }
    EXPECT_EQ(ReadFile(path), "[Window]\nMain_Top=-30\nMain_Left=5000\nMain_Height=600\nMain_Width=800\n"
                              "Main_State=2\nMain_Visible=0\nMain_SplitterPos=300\n");
    const App::IniSettings settings(path);
    // Section and prefix are matched in any case.
    const App::FormPlacement read = settings.ReadWindowPlacement("window", "main", App::FormPlacement());
    EXPECT_EQ(read.Top, -30);
    EXPECT_EQ(read.Left, 5000);
    EXPECT_EQ(read.Height, 600);
    EXPECT_EQ(read.Width, 800);
    EXPECT_EQ(read.State, 2);
    EXPECT_FALSE(read.Visible);
}

TEST(IniSettingsPlacements, OnlyTopPresentCountsAsSavedWithTheRestFromTheDefault) {
    const TestSupport::TempDir temp;
    WriteFile(temp.File("a.ini"), "[Window]\nLog_Top=12\n");
    const App::IniSettings settings(temp.File("a.ini"));
    const App::FormPlacement def{1, 2, 3, 4, 5, false};

    // A Top key alone makes the placement count as saved. Each missing field comes from the
    // default, Visible included.
    const App::FormPlacement read = settings.ReadWindowPlacement("Window", "Log", def);

    EXPECT_TRUE(settings.HasWindowPlacement("Window", "Log"));
    EXPECT_FALSE(settings.HasWindowPlacement("Window", "Main"));
    EXPECT_EQ(read.Top, 12);
    EXPECT_EQ(read.Left, 2);
    EXPECT_EQ(read.Height, 3);
    EXPECT_EQ(read.Width, 4);
    EXPECT_EQ(read.State, 5);
    EXPECT_FALSE(read.Visible);
}

// --- default location

class ConfigHome {
public:
    // Remembers whether XDG_CONFIG_HOME was set, and to what, before pointing it at the test
    // folder. The optional tells an unset variable from an empty one.
    explicit ConfigHome(const std::string& folder) {
        if (const char* value = std::getenv("XDG_CONFIG_HOME"))
            previous = value;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    // Restores the earlier value, or unsets the variable if there was none, so later tests see the
    // original environment.
    ~ConfigHome() {
        if (previous)
            setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Copying is deleted so the variable is restored exactly once.
    ConfigHome(const ConfigHome&) = delete;
    ConfigHome& operator=(const ConfigHome&) = delete;

private:
    std::optional<std::string> previous;
};

TEST(IniSettingsLocation, PerUserFolderOnlyWhenASettingsFileLiesThere) {
    const TestSupport::TempDir temp;
    const ConfigHome home(temp.Path().string());
    const std::string name = Utils::GetApplicationName() + ".ini";
    const std::string userFolder = temp.File("Brell/" + Utils::GetApplicationName());
    ASSERT_EQ(App::IniSettings::DefaultFileName(), name);

    EXPECT_EQ(App::IniSettings::DefaultFolder(), Utils::GetApplicationFolder());
    fs::create_directories(userFolder);
    // An empty per-user folder is not enough; the application folder stays the default.
    EXPECT_EQ(App::IniSettings::DefaultFolder(), Utils::GetApplicationFolder());

    // Once the settings file exists in $XDG_CONFIG_HOME/Brell/<application name>, that folder is
    // chosen. An empty path given to the constructor then resolves to the file in it.
    WriteFile(userFolder + "/" + name, "");
    EXPECT_EQ(App::IniSettings::DefaultFolder(), userFolder);
    EXPECT_EQ(App::IniSettings::DefaultPath(), userFolder + "/" + name);
    const App::IniSettings settings("");
    EXPECT_EQ(settings.GetPath(), userFolder + "/" + name);
}

} // namespace
