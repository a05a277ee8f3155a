#pragma once

#include "app/AppDefinitions.h"
#include "app/IniFile.h"
#include "utils/TDateTime.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace App {

// One settings or project file, loaded whole when the object is made and written back whole, with the value
// forms every part of the program shares:
// - integers in decimal and booleans as 1 or 0, independent of the process locale;
// - a list as key + "_Count" holding the number of items, then key + "_0", key + "_1", ...;
// - a date-time as "yyyy-mm-ddThh:nn:ss.zzzZ", the local time as held (the "Z" notwithstanding);
// - a window placement as name + "_Top", "_Left", "_Height", "_Width", "_State" and "_Visible".
// Sections and keys the program does not know are kept and written back in their order.
//
// A writable object saves its file when it is made (creating a missing file and its folder) and again when
// it is destroyed, each time only when the content differs from what the file holds. Nothing throws: a
// failure clears IsOk and sets GetErrorText, and an object whose file could not be read answers every read
// with the default given and ignores every write. Call UpdateFile last to learn whether the changes were
// saved; a failure that only the destructor meets is written to stderr, so that it is never silent.
// Used on one thread at a time.
class IniSettings {
public:
    // How the file is written: keeping the mode of the file it replaces, or readable by its owner only (for a
    // file that holds a password), whatever it replaces.
    enum class Access { KeepMode, OwnerOnly };

    // An empty path means DefaultPath(); a relative one is taken from the current folder.
    explicit IniSettings(const std::string& path, bool readOnly = false, int defaultListCount = 100,
                         Access access = Access::KeepMode);
    virtual ~IniSettings();
    IniSettings(const IniSettings&) = delete;
    IniSettings& operator=(const IniSettings&) = delete;

    // Writes the content now, through a temporary file renamed into place. False when it could not be
    // written, or when the object is read-only or has no file.
    bool UpdateFile();
    bool IsOk() const { return ok; }
    const std::string& GetErrorText() const { return errorText; }
    const std::string& GetPath() const { return path; }

    // True when the key exists, or else key + "_0" (a list counts as present when its first item is).
    bool ValueExists(std::string_view section, std::string_view key) const;
    void DeleteKey(std::string_view section, std::string_view key);

    // Quote 1 stores "<<" + text + ">>" and removes them again on reading.
    void WriteString(std::string_view section, std::string_view key, std::string_view text, int quote = 0);
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def,
                           int quote = 0) const;
    void WriteInteger(std::string_view section, std::string_view key, int value);
    // Decimal within the int range, blanks around it allowed; anything else gives `def`.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Any integer (non-zero is true), or "true" / "false" in any letter case; anything else gives `def`.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Removes every stored item of the key first (all indexes, whatever the stored count said), so a shorter
    // list leaves no stale items. Without `underscore` the items are key + "0", key + "1", ...
    void WriteStringList(std::string_view section, std::string_view key,
                         const std::vector<std::string>& items, bool underscore = true);
    // The items with an index below the stored count (the default list count when the count is missing), in
    // index order; missing items are skipped.
    std::vector<std::string> ReadStringList(std::string_view section, std::string_view key,
                                            bool underscore = true) const;

    // A value outside the years 1 to 9999 is written as "".
    void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);
    // Reads ISO 8601 ("yyyy-mm-dd", optionally "Thh:nn", ":ss", a fraction and "Z" or an offset; an offset is
    // taken off, giving UTC). Empty or unreadable text gives `def`. With `migrateLocaleText`, a value written
    // in the date and time format of the process locale is first rewritten in the ISO form.
    TDateTime ReadDateTime(std::string_view section, std::string_view key, TDateTime def,
                           bool migrateLocaleText = false);

    // The six keys in the order Top, Left, Height, Width, State, Visible.
    void WriteWindowPlacement(std::string_view section, std::string_view name,
                              const FormPlacement& placement);
    // Each field from its key, else from the same field of `def`.
    FormPlacement ReadWindowPlacement(std::string_view section, std::string_view name,
                                      const FormPlacement& def) const;
    bool HasWindowPlacement(std::string_view section, std::string_view name) const;

    // The executable's name + ".ini".
    static std::string DefaultFileName();
    // The per-user folder ($XDG_CONFIG_HOME/Brell/<executable name>) when a settings file already lies there,
    // else the executable's folder. The program never creates the per-user file itself.
    static std::string DefaultFolder();
    static std::string DefaultPath();

private:
    bool Writable() const { return loaded && !readOnly; }
    bool SaveIfChanged();
    bool Fail(std::string text);

    std::string path;
    IniFile file;
    // What the file holds as far as this object knows; empty while the file does not exist.
    std::optional<std::string> savedText;
    bool loaded = false;
    bool ok = true;
    const bool readOnly;
    const int defaultListCount;
    const Access fileAccess;
    std::string errorText;
};

} // namespace App
