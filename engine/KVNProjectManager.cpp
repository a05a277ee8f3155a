/*
 * Stores each project as an INI file and checks names before a file path is used. The PROCESS
 * section is driven by one table that pairs key names with member pointers of UploadProcessParms,
 * so reading and writing go over the same keys in the same order, and a further switch needs only
 * one more row. The create, open, save and delete operations test existence through ProjectExists
 * first. Writing makes the folder private before the file is opened with owner-only access, and
 * reading opens the file read-only.
 */
#include "engine/KVNProjectManager.h"

#include "app/IniSettings.h"
#include "app/Logger.h"
#include "utils/ControlChars.h"
#include "utils/FileUtils.h"
#include "utils/FolderUtils.h"
#include "utils/PathUtils.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <variant>

namespace App {

namespace {

constexpr char MainSection[] = "MAIN";
constexpr char FTPSection[] = "FTP";
constexpr char ProcessSection[] = "PROCESS";
constexpr int DefaultListCount = 100;

using Domain::UploadProcessParms;
using ProcessField = std::variant<bool UploadProcessParms::*, std::int32_t UploadProcessParms::*,
                                  std::string UploadProcessParms::*>;

// One row of ProcessKeys: an INI key and the member it is read into and written from.
struct ProcessKey {
    const char* key;
    ProcessField field;
};

// The PROCESS keys in the order they are written.
const ProcessKey ProcessKeys[] = {
    {"delete_intermediate", &UploadProcessParms::delete_intermediate},
    {"attempt_resume_on_disconnect", &UploadProcessParms::attempt_resume_on_disconnect},
    {"auto_process", &UploadProcessParms::auto_process},
    {"auto_process_time_secs", &UploadProcessParms::auto_process_time_secs},
    {"retry_failed_uploads", &UploadProcessParms::retry_failed_uploads},
    {"num_upload_failures_allowed", &UploadProcessParms::num_upload_failures_allowed},
    {"p2_run_upload", &UploadProcessParms::p2_run_upload},
    {"p2_run_zip", &UploadProcessParms::p2_run_zip},
    {"p2_run_line_list_upload", &UploadProcessParms::p2_run_line_list_upload},
    {"p2_line_list_file_path", &UploadProcessParms::p2_line_list_file_path},
    {"p1_run_upload", &UploadProcessParms::p1_run_upload},
    {"p1_run_zip", &UploadProcessParms::p1_run_zip},
    {"p1_run_decimate", &UploadProcessParms::p1_run_decimate},
    {"sps_run_upload", &UploadProcessParms::sps_run_upload},
    {"sps_run_zip", &UploadProcessParms::sps_run_zip},
    {"other_run_upload", &UploadProcessParms::other_run_upload},
};

// Overloaded on the value's type, so that the generic lambdas in WriteProcessParms and
// ReadProcessParms reach the matching IniSettings call.
void WriteValue(IniSettings& ini, const char* section, const char* key, bool value) {
    ini.WriteBool(section, key, value);
}
void WriteValue(IniSettings& ini, const char* section, const char* key, int value) {
    ini.WriteInteger(section, key, value);
}
void WriteValue(IniSettings& ini, const char* section, const char* key, const std::string& value) {
    ini.WriteString(section, key, value);
}

// def is handed on to IniSettings as the value to give when the key is missing.
bool ReadValue(const IniSettings& ini, const char* section, const char* key, bool def) {
    return ini.ReadBool(section, key, def);
}
int ReadValue(const IniSettings& ini, const char* section, const char* key, int def) {
    return ini.ReadInteger(section, key, def);
}
std::string ReadValue(const IniSettings& ini, const char* section, const char* key, const std::string& def) {
    return ini.ReadString(section, key, def);
}

// The password is written as typed; the owner-only access that WriteProject asks for is what keeps
// it from other users.
void WriteConnection(IniSettings& ini, const Domain::FTPConnection& connection) {
    const FTPConnectionDetails& details = connection.details;
    ini.WriteString(FTPSection, "name", connection.name);
    ini.WriteInteger(FTPSection, "type", details.type);
    ini.WriteInteger(FTPSection, "setup", details.setup);
    ini.WriteString(FTPSection, "host", details.host);
    ini.WriteInteger(FTPSection, "port", details.port);
    ini.WriteString(FTPSection, "user", details.user);
    ini.WriteString(FTPSection, "pwd", details.pwd);
}

Domain::FTPConnection ReadConnection(const IniSettings& ini, const Domain::FTPConnection& def) {
    // Built from defaults rather than copied from def, so a member with no key here keeps its
    // built-in value, not def's.
    Domain::FTPConnection connection;
    FTPConnectionDetails& details = connection.details;
    connection.name = ini.ReadString(FTPSection, "name", def.name);
    details.type = ini.ReadInteger(FTPSection, "type", def.details.type);
    details.setup = ini.ReadInteger(FTPSection, "setup", def.details.setup);
    details.host = ini.ReadString(FTPSection, "host", def.details.host);
    details.port = ini.ReadInteger(FTPSection, "port", def.details.port);
    details.user = ini.ReadString(FTPSection, "user", def.details.user);
    details.pwd = ini.ReadString(FTPSection, "pwd", def.details.pwd);
    return connection;
}

void WriteProcessParms(IniSettings& ini, const UploadProcessParms& parms) {
    // Writes the keys in table order, one call per row.
    for (const ProcessKey& entry : ProcessKeys)
        std::visit([&](auto member) { WriteValue(ini, ProcessSection, entry.key, parms.*member); },
                   entry.field);
}

UploadProcessParms ReadProcessParms(const IniSettings& ini, const UploadProcessParms& def) {
    // Starts default-built, so a member without a row in ProcessKeys keeps its built-in default.
    UploadProcessParms parms;
    for (const ProcessKey& entry : ProcessKeys)
        std::visit(
            [&](auto member) { parms.*member = ReadValue(ini, ProcessSection, entry.key, def.*member); },
            entry.field);
    return parms;
}

// Unsigned, so that names with UTF-8 bytes sort after ASCII ones, as std::string's own order has them.
unsigned char LowerAscii(char c) {
    // Only ASCII capitals are folded: 'Q' (0x51) gives 'q' (0x71), while a UTF-8 byte such as 0xC3
    // stays as it is and sorts after 'z' (0x7A).
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are not control characters, so names written in UTF-8 pass.
    return byte < 0x20 || byte == 0x7F;
}

// "0644": four octal digits, as ls and chmod show a mode.
std::string OctalMode(mode_t mode) {
    std::string text(4, '0');
    // Fills the string from its last digit, three bits at a time. For 0644 (420): 420&7 gives '4',
    // 52&7 gives '4', 6 gives '6', and then the loop stops at 0, leaving "0644". Only the lowest
    // twelve bits are shown.
    for (auto digit = text.rbegin(); digit != text.rend() && mode != 0; ++digit, mode >>= 3)
        *digit = static_cast<char>('0' + (mode & 07));
    return text;
}

} // namespace

KVNProjectManager::KVNProjectManager(std::string projectsFolder)
    : projectsFolder(std::move(projectsFolder)) {}

bool KVNProjectManager::IsValidName(std::string_view name) {
    // An empty name would give a file called only ".kvnproj".
    if (name.empty() || name == "." || name == "..")
        return false;
    // "/" and "\" are both refused, so the name cannot add a folder level to the path.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || IsControl(c); });
}

std::string KVNProjectManager::ProjectFilePath(const std::string& name) const {
    // No check is made here; every caller that opens or removes the file has tested the name
    // first.
    return projectsFolder + "/" + name + "." + std::string(Extension);
}

bool KVNProjectManager::ProjectExists(const std::string& name) const {
    std::error_code error;
    // An invalid name never reaches the file system, and the error_code overload makes a failed
    // status query give false instead of throwing.
    return IsValidName(name) && std::filesystem::is_regular_file(ProjectFilePath(name), error);
}

bool KVNProjectManager::CreateProject(const KVNProject& project) const {
    // The existence test comes first, so an existing file is never overwritten by a create.
    return !ProjectExists(project.name) && WriteProject(project); // WriteProject refuses invalid names
}

bool KVNProjectManager::OpenProject(const std::string& name, KVNProject& project) const {
    if (!ProjectExists(name))
        return false;
    // Read into a local so that `project` stays untouched when reading fails.
    KVNProject read;
    read.name = name;
    if (!ReadProject(read))
        return false;
    project = std::move(read);
    return true;
}

bool KVNProjectManager::SaveProject(const KVNProject& project) const {
    return ProjectExists(project.name) && WriteProject(project);
}

bool KVNProjectManager::DeleteProject(const std::string& name) const {
    std::error_code error;
    // The error_code overload gives false on a failed removal instead of throwing.
    return ProjectExists(name) && std::filesystem::remove(ProjectFilePath(name), error);
}

std::vector<std::string> KVNProjectManager::ListProjects() const {
    std::vector<std::string> names;
    // For example, "Site.KVNPROJ" matches the mask but is skipped, since ProjectFilePath would
    // look for "Site.kvnproj".
    for (const Utils::FileAttr& file : Utils::GetFiles(projectsFolder, "*." + std::string(Extension))) {
        // The mask ignores letter case, but the files are opened under the exact extension.
        if (file.IsDirectory || file.Extension != Extension)
            continue;
        std::string name = Utils::GetFileNameWithoutExtension(file.Name);
        // Drops files whose stem the other operations would refuse, for example one holding a
        // control character.
        if (IsValidName(name))
            names.push_back(std::move(name));
    }
    // Names equal but for letter case are put in byte order, so the list does not change between calls.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Falls back to byte order when the two names are equal but for case: "Alpha" and "alpha"
        // compare equal in CompareNames, and 'A' (0x41) < 'a' (0x61) puts "Alpha" first.
        return CompareNames(a, b) || (!CompareNames(b, a) && a < b);
    });
    return names;
}

bool KVNProjectManager::WriteProject(const KVNProject& project) const {
    if (!IsValidName(project.name))
        return false;
    // Whoever can put a file into the folder can send the survey to their own server.
    if (!Utils::EnsurePrivateFolder(projectsFolder))
        return false;
    // false means writable; OwnerOnly gives the file its owner-only access.
    IniSettings ini(ProjectFilePath(project.name), false, DefaultListCount, IniSettings::Access::OwnerOnly);
    if (!ini.IsOk())
        return false;
    ini.WriteString(MainSection, "project_root_dir", project.project_root_dir);
    WriteConnection(ini, project.ftp_connection);
    WriteProcessParms(ini, project.process_parms);
    // Whether the rewrite succeeded is the result.
    return ini.UpdateFile();
}

// Read-only, so that a project file the user has write-protected can still be opened.
bool KVNProjectManager::ReadProject(KVNProject& project) const {
    if (!IsValidName(project.name))
        return false;
    // true opens the file read-only; IsOk is false when it cannot be read.
    const IniSettings ini(ProjectFilePath(project.name), true, DefaultListCount);
    if (!ini.IsOk())
        return false;
    // A default-built project supplies the value of each missing key.
    const KVNProject defaults;
    project.project_root_dir = ini.ReadString(MainSection, "project_root_dir", defaults.project_root_dir);
    project.ftp_connection = ReadConnection(ini, defaults.ftp_connection);
    project.process_parms = ReadProcessParms(ini, defaults.process_parms);
    return true;
}

void KVNProjectManager::CloseToOtherUsers(Logger* logger) const {
    // Tested first, so that no mode is changed through the link; this holds even with no logger.
    if (Utils::IsSymbolicLink(projectsFolder)) {
        if (logger) {
            logger->Warn("The projects folder is a symbolic link, the modes of what it leads to are left as "
                         "they are:");
            logger->Warn(Utils::EscapeControlChars(projectsFolder), 4);
        }
        return;
    }
    const std::string mask = "*." + std::string(Extension);
    // Modes are changed before the logger is tested, so a null logger still gets the folder and
    // files closed and only loses the warnings.
    const std::vector<Utils::ModeChange> changes = Utils::ClosePrivateFolder(projectsFolder, mask);
    if (!logger)
        return;
    for (const Utils::ModeChange& change : changes) {
        // An exact comparison with projectsFolder tells the folder's entry from a file's.
        const char* what = change.path == projectsFolder ? "The projects folder" : "A project file";
        logger->Warn(std::string(what) + " was open to other users (mode " + OctalMode(change.before) +
                     "), its mode is now " + OctalMode(change.after) + ":");
        logger->Warn(Utils::EscapeControlChars(change.path), 4);
    }
}

bool KVNProjectManager::CompareNames(const std::string& a, const std::string& b) {
    // Case is ignored for ASCII letters only. "alpha" sorts before "Beta", since 'a' < 'b', and
    // for names equal but for case both orders give false.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LowerAscii(x) < LowerAscii(y); });
}

} // namespace App
