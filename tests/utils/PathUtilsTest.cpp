/*
 * Checks the Utils path helpers on text paths where only a forward slash separates: splitting,
 * normalising, joining, changing extensions, stepping a number in a file name, cutting off a root
 * and listing parent folders. The later tests touch the system: folder creation in a TempDir, the
 * running executable's place, and the user data folder. That folder is read from environment
 * variables that EnvironmentGuard sets for one scope and then restores.
 */
#include "utils/PathUtils.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

struct PartsCase {
    const char* path;
    const char* name;
    const char* nameWithoutExtension;
    const char* folder;
    const char* extension;
};

class PathPartsCases : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PathPartsCases, SplitsNameFolderAndExtension) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(Utils::GetFileNameWithoutExtension(c.path), c.nameWithoutExtension) << c.path;
    EXPECT_EQ(Utils::GetFolder(c.path), c.folder) << c.path;
    EXPECT_EQ(Utils::GetExtension(c.path), c.extension) << c.path;
}

// The extension is only the text after the last dot of the name, so a folder's dot never counts, a
// trailing dot gives an empty one, and .bashrc has an empty stem. A trailing slash leaves an empty
// name; repeated slashes before the name are dropped from the folder, but a root folder stays /.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathPartsCases,
    ::testing::Values(PartsCase{"/data/run.p190", "run.p190", "run", "/data", "p190"},
                      PartsCase{"archive.tar.gz", "archive.tar.gz", "archive.tar", "", "gz"},
                      PartsCase{"/a.b/file", "file", "file", "/a.b", ""},
                      PartsCase{"file.", "file.", "file", "", ""}, PartsCase{"/a", "a", "a", "/", ""},
                      PartsCase{"/", "", "", "", ""}, PartsCase{"", "", "", "", ""},
                      PartsCase{"a/b/", "", "", "a/b", ""}, PartsCase{"a//b.txt", "b.txt", "b", "a", "txt"},
                      PartsCase{"//a", "a", "a", "/", ""},
                      PartsCase{"x/.bashrc", ".bashrc", "", "x", "bashrc"},
                      // A backslash is an ordinary character in a file name.
                      PartsCase{"dir\\x.txt", "dir\\x.txt", "dir\\x", "", "txt"}));

// Dot and double-dot parts are resolved, .. at the root stays there, and repeated and trailing
// slashes go. An empty path stays empty instead of becoming the current folder, and a relative
// path is put under the current working folder.
TEST(PathUtils, FullPathIsAbsoluteAndNormal) {
    EXPECT_EQ(Utils::GetFullPath(""), "");
    EXPECT_EQ(Utils::GetFullPath("/a/./b/../c"), "/a/c");
    EXPECT_EQ(Utils::GetFullPath("//a//b/"), "/a/b");
    EXPECT_EQ(Utils::GetFullPath("/../x"), "/x");
    EXPECT_EQ(Utils::GetFullPath("x/../y.txt"), (fs::current_path() / "y.txt").string());
}

struct CombineCase {
    const char* folder;
    const char* name;
    const char* expected;
};

class CombinePathCases : public ::testing::TestWithParam<CombineCase> {};

TEST_P(CombinePathCases, JoinsWithOneSeparator) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::CombinePath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

// An absolute name replaces the folder, as with std::filesystem's operator/. An empty side yields
// the other unchanged, and a folder already ending in a slash gets no second one.
INSTANTIATE_TEST_SUITE_P(Cases, CombinePathCases,
                         ::testing::Values(CombineCase{"/a", "*.p190", "/a/*.p190"},
                                           CombineCase{"", "*.p190", "*.p190"},
                                           CombineCase{"/a/", "b", "/a/b"}, CombineCase{"/a", "", "/a"},
                                           CombineCase{"/a", "/b", "/b"}, CombineCase{"/", "b", "/b"},
                                           CombineCase{"", "", ""}));

TEST(PathUtils, ChangesExtensionsCaseSensitively) {
    EXPECT_EQ(Utils::ChangeExtension("/a/x.txt", "rtf"), "/a/x.rtf");
    // An empty extension drops the dot too. A name without a dot, even below a folder with one,
    // gets the extension appended.
    EXPECT_EQ(Utils::ChangeExtension("/a/x.txt", ""), "/a/x");
    EXPECT_EQ(Utils::ChangeExtension("/x.txt", "rtf"), "/x.rtf");
    EXPECT_EQ(Utils::ChangeExtension("/a.b/file", "txt"), "/a.b/file.txt");
    EXPECT_EQ(Utils::ChangeExtension("", "rtf"), "");
    EXPECT_EQ(Utils::RemoveExtension("/a.b/file"), "/a.b/file");
    EXPECT_EQ(Utils::RemoveExtension("a.tar.gz"), "a.tar");

    // AddExtension appends only when the name does not already end in that extension, compared
    // case-sensitively, so x.P190 still gets .p190. An empty extension or path changes nothing.
    EXPECT_EQ(Utils::AddExtension("x.p190", "p190"), "x.p190");
    EXPECT_EQ(Utils::AddExtension("x.p190", "~decimated_v1"), "x.p190.~decimated_v1");
    EXPECT_EQ(Utils::AddExtension("x.P190", "p190"), "x.P190.p190");
    EXPECT_EQ(Utils::AddExtension("x", ""), "x");
    EXPECT_EQ(Utils::AddExtension("", "p190"), "");

    EXPECT_TRUE(Utils::HasExtension("/d/x.p190", "p190"));
    EXPECT_FALSE(Utils::HasExtension("x.P190", "p190"));
    EXPECT_FALSE(Utils::HasExtension("", ""));
}

struct NumberedCase {
    const char* path;
    const char* next;
    const char* previous;
};

class NumberedFileCases : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedFileCases, StepsTheNumberAndKeepsItsWidth) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::GetNextNumberedFile(c.path), c.next) << c.path;
    EXPECT_EQ(Utils::GetPreviousNumberedFile(c.path), c.previous) << c.path;
}

// The number is the dot-separated part before the extension and keeps its digit count, so 09 steps
// to 10, and it widens only on a carry, as 999 becomes 1000. Previous stops at zero, and an
// unnumbered name gets 000 for next but stays as it is for previous. 2147483647 steps past the
// 32-bit int range to 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberedFileCases,
    ::testing::Values(NumberedCase{"log.12.txt", "log.13.txt", "log.11.txt"},
                      NumberedCase{"log.09.txt", "log.10.txt", "log.08.txt"},
                      NumberedCase{"log.9.txt", "log.10.txt", "log.8.txt"},
                      NumberedCase{"log.0.txt", "log.1.txt", "log.0.txt"},
                      NumberedCase{"log.txt", "log.000.txt", "log.txt"},
                      NumberedCase{"log.000.txt", "log.001.txt", "log.000.txt"},
                      NumberedCase{"/var/x/_kvn_log.099.txt", "/var/x/_kvn_log.100.txt",
                                   "/var/x/_kvn_log.098.txt"},
                      NumberedCase{"log.999.txt", "log.1000.txt", "log.998.txt"},
                      NumberedCase{"log.2147483647.txt", "log.2147483648.txt", "log.2147483646.txt"},
                      // A dot in a folder name does not make the file numbered.
                      NumberedCase{"/a.b/log", "/a.b/log", "/a.b/log"}, NumberedCase{"", "", ""}));

struct RelativeCase {
    const char* path;
    const char* root;
    const char* expected;
};

class RelativePathCases : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePathCases, CutsTheRootOnlyAtAFolderBoundary) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::GetRelativePath(c.path, c.root), c.expected) << c.path << " below " << c.root;
}

// Both sides are normalised first, so extra slashes, a trailing slash, . or a resolved .. still
// match. The root must match whole folder names with case, so Other2 and Otherx.txt are not below
// Other. A path not below it, including one whose .. climbs out, comes back exactly as given. The
// root itself gives the empty string, and relative and absolute never match.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativePathCases,
    ::testing::Values(RelativeCase{"/Proj/Other/a/b.txt", "/Proj/Other", "a/b.txt"},
                      RelativeCase{"/Proj/Other/a/b.txt", "/Proj/Other/", "a/b.txt"},
                      RelativeCase{"/Proj/Other/a/b.txt", "/Proj//Other/.", "a/b.txt"},
                      RelativeCase{"/Proj//Other/./a//b.txt", "/Proj/Other", "a/b.txt"},
                      RelativeCase{"/Proj/Other/a/../b.txt", "/Proj/Other", "b.txt"},
                      RelativeCase{"/Proj/Other2/x", "/Proj/Other", "/Proj/Other2/x"},
                      RelativeCase{"/Proj/Otherx.txt", "/Proj/Other", "/Proj/Otherx.txt"},
                      RelativeCase{"/Proj/Other/../Secret/x", "/Proj/Other", "/Proj/Other/../Secret/x"},
                      RelativeCase{"/Proj/Other/a.txt", "/proj/other", "/Proj/Other/a.txt"},
                      RelativeCase{"/Proj/Other/a.txt", "", "/Proj/Other/a.txt"},
                      RelativeCase{"/Proj/Other", "/Proj/Other", ""},
                      RelativeCase{"/Proj/Other/", "/Proj/Other", ""},
                      RelativeCase{"/Proj", "/Proj/Other", "/Proj"}, RelativeCase{"/a/b.txt", "/", "a/b.txt"},
                      RelativeCase{"Other/a.txt", "/Other", "Other/a.txt"},
                      RelativeCase{"/Other/a.txt", "Other", "/Other/a.txt"},
                      RelativeCase{"P1/x.p190", "P1", "x.p190"}, RelativeCase{"../x", ".", "../x"},
                      RelativeCase{"../x", "..", "x"}, RelativeCase{"../../x", "..", "../../x"},
                      RelativeCase{"/Proj/Other/a\\b.txt", "/Proj/Other", "a\\b.txt"}));

TEST(PathUtils, ToForwardSlashesReplacesEveryBackslash) {
    EXPECT_EQ(Utils::ToForwardSlashes("a\\b\\c"), "a/b/c");
    EXPECT_EQ(Utils::ToForwardSlashes(""), "");
}

struct ChainCase {
    const char* path;
    const char* stop;
    std::vector<std::string> expected;
};

class FolderChainCases : public ::testing::TestWithParam<ChainCase> {};

TEST_P(FolderChainCases, ListsFoldersTopFirstBelowTheStop) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::GetFolderChain(c.path, c.stop), c.expected) << c.path << " stop " << c.stop;
}

// Folders above the file are listed top first with their text as written, so //a stays //a. The
// stop and everything above it are left out, and an empty stop starts at the root or the first
// relative folder. A bare name gives none.
INSTANTIATE_TEST_SUITE_P(Cases, FolderChainCases,
                         ::testing::Values(ChainCase{"P1/x.p190", "", {"P1"}},
                                           ChainCase{"/Other/a/b.txt", "", {"/", "/Other", "/Other/a"}},
                                           ChainCase{"/Other/a/b.txt", "/Other", {"/Other/a"}},
                                           ChainCase{"/Other/a/b.txt", "/", {"/Other", "/Other/a"}},
                                           ChainCase{"/Other/a/b.txt", "/Other/a", {}},
                                           ChainCase{"x.txt", "", {}}, ChainCase{"", "", {}},
                                           ChainCase{"//a//b", "", {"/", "//a"}}));

// Creating an existing folder again succeeds; the failures below return false rather than
// throwing.
TEST(PathUtils, EnsureFolderCreatesParentsAndNeverThrows) {
    const TestSupport::TempDir temp;
    const std::string nested = temp.File("a/b/c");
    EXPECT_TRUE(Utils::EnsureFolder(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(Utils::EnsureFolder(nested));

    TestSupport::WriteFile(temp.File("plain"), "x");
    EXPECT_FALSE(Utils::EnsureFolder(temp.File("plain/sub")));
    EXPECT_FALSE(Utils::EnsureFolder("/proc/korvane-no-such/x"));
    EXPECT_FALSE(Utils::EnsureFolder(""));
    // A NUL inside the path must fail as a whole. Passed on as a C string, it would be cut at the
    // NUL and make a folder named nul, which the next check rules out.
    EXPECT_FALSE(Utils::EnsureFolder(std::string(temp.File("nul")) + std::string(1, '\0') + "x"));
    EXPECT_FALSE(fs::exists(temp.File("nul")));
}

TEST(PathUtils, ApplicationPlacesNameTheRunningExecutable) {
    // The executable is an absolute path to the same file as /proc/self/exe, and joining its
    // folder and name gives that path back.
    const std::string file = Utils::GetApplicationFileName();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(file.front(), '/');
    EXPECT_TRUE(fs::equivalent(file, "/proc/self/exe"));
    EXPECT_EQ(Utils::CombinePath(Utils::GetApplicationFolder(), Utils::GetApplicationName()), file);
}

// Sets or removes an environment variable for one test and restores it afterwards.
class EnvironmentGuard {
public:
    // The old value is copied first because setenv and unsetenv may invalidate the pointer getenv
    // returned. A null value unsets the variable for the guard's life.
    EnvironmentGuard(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the value seen at construction, or removes the variable if it was unset then.
    ~EnvironmentGuard() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    // Only the pointer is kept, so the string must outlive the guard.
    const char* name;
    // Empty means the variable was unset, unlike one set to an empty string.
    std::optional<std::string> previous;
};

TEST(PathUtils, UserDataFolderFollowsTheConfigHome) {
    {
        // An absolute XDG_CONFIG_HOME is the home folder, and the user data folder is a fixed
        // vendor folder below it plus the given name. The scope ends before the fallback cases.
        const EnvironmentGuard config("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(Utils::GetHomeFolder(), "/srv/conf");
        EXPECT_EQ(Utils::GetUserDataFolder("korvane"), "/srv/conf/Brell/korvane");
    }
    const EnvironmentGuard home("HOME", "/home/surveyor");
    // An unset, empty or relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, as the XDG
    // base directory rules say. Each pass's guard restores the variable before the next pass.
    for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/conf"}) {
        const EnvironmentGuard config("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(Utils::GetHomeFolder(), "/home/surveyor/.config") << (ignored ? ignored : "(unset)");
        EXPECT_EQ(Utils::GetUserDataFolder("korvane"), "/home/surveyor/.config/Brell/korvane");
    }
}

} // namespace
