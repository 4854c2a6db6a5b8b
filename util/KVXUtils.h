// Folder helpers: trailing path separator, the files of a folder, the temporary folder.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
inline constexpr char PathDelimiter = '\\';
#else
inline constexpr char PathDelimiter = '/';
#endif

// Path with one trailing native separator added (true) or removed (false);
// at most one character changes. An empty path is returned unchanged: a
// lone separator would name the root.
std::string SetTrailingBackslash(const std::string& path, bool withBackslash);

// Replaces list by the full paths (folder, one separator, name) of the
// regular files in folder, in the order the file system delivers them; no
// subfolders. A missing or unreadable folder gives an empty list.
void ListFolderFiles(const std::string& folder, std::vector<std::string>& list);

// A folder for unpacked package files and recovery copies: TEMP when it
// names an existing folder, else a private folder of the user (on Linux
// PrivateTempFolder("/tmp", TMPDIR or "/tmp"), since /tmp is shared by all
// users). Empty when there is none: never the root, where package files
// would land among the system's. Never throws.
std::string GetTempFolder();

// The folder GetTempFolder gives when it is the program's own (the private
// folder of the user), empty when TEMP names a folder the user chose.
std::string OwnTempFolder();

// Removes folder when it is empty; a folder with anything in it (a recovery
// copy, another running copy's files), a missing one or "" stay as they are.
// True when it was removed. Never throws.
bool RemoveFolderIfEmpty(const std::string& folder);

// The name of the user's private folder in a shared one: "kvcalc-<user>".
std::string PrivateTempFolderName();

// shared/kvcalc-<user> when it is (or can be made) ours; when someone else
// took that name first, a private folder of ours (mode 0700) under
// freshBase named kvcalc-<user>-XXXXXX: the one an earlier run made there,
// so that recovery copies are found again, else a new one from mkdtemp.
// Empty when even that fails.
std::string PrivateTempFolder(const std::string& shared, const std::string& freshBase);

// Creates path with mode 0700 when missing; true when it is then a real
// folder (no symbolic link) owned by the user and closed to everybody else.
bool PreparePrivateFolder(const std::string& path);

// The installed program's data folder: <prefix>/share/korvane-taschenrechner
// for an executable in <prefix>/bin.
std::string SharedDataFolder(const std::string& executablePath);

// Where the settings file lives. besideExe is the file beside the
// executable: used when it exists (a portable copy), or when its folder can
// be written and the program is not an installed one (no SharedDataFolder).
// Otherwise the file of that name in $XDG_CONFIG_HOME/korvane-taschenrechner
// (~/.config/... when unset or not absolute); that folder is created with
// mode 0700 when missing (a failure shows at the first write). Never throws.
std::string SettingsFileLocation(const std::string& besideExe);

// Which running copy of the program this one is among those using the
// settings file settingsFile: 0 for the first, 1 while one other runs, and
// so on. Each copy holds a lock on a small file of its number in the
// temporary folder for as long as it runs, so a number comes free when its
// copy ends, also by a kill. The same process keeps its number. 0 when
// there is no temporary folder.
int RunningCopyIndex(const std::string& settingsFile);

// Gives up the numbers RunningCopyIndex took and removes their lock files,
// at exit, so that an empty temporary folder can be removed.
void ReleaseRunningCopies();
