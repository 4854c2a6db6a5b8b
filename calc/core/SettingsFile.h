// The settings file beside the executable: window bounds, variables, the last
// expression, the history, the five save options (SaveConf), the extended
// functions, degrees and the preview (Extended, Degrees, Preview) and the
// language package (LangPack).
//
// Sections: Main (SaveConf, Extended, Degrees, Preview, LangPack; never erased), Window (Left, Top,
// Width, Height, Maximized, Expression), Vars (Count, Name<i>, Value<i>),
// HistoryList (Count, Expression<i>, Result<i>).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Calculator.h"
#include "IniFile.h"
#include "WindowState.h"

// Its factor in SaveConf: 2, 3, 5, 7, 11.
int SaveConfFactor(SaveOption option);

// The settings file of the executable: its path with the extension replaced
// by ".INI" ("/opt/kv/KVCalc" -> "/opt/kv/KVCalc.INI"). File names are case
// sensitive here, so readers that would use ".ini" must open this name too.
std::string SettingsFileName(const std::string& executablePath);

// Reads the stored parts in order: options from SaveConf (default 2310),
// position and the maximized state, size (into window; a part whose option
// is off, or a missing key, keeps window's value), variables (into the engine
// and Vars; a comma or a full stop as decimal separator), the edit line, the
// history (appended to calc.History), then Extended, Degrees, Preview of Main (into
// window whatever the options say; the caller applies them).
// Bad integers count as their defaults; missing variables read as x = 0 and
// missing history entries as "<Error>¤<Error>" (at most 1000 of them, so a
// damaged Count cannot fill the memory). A stored variable the engine refuses
// (EBadName for a bad name, EOverflow for a value beyond the double range) is
// skipped; the rest is loaded, and then the first such error escapes.
void LoadSettings(const IniFile& file, TWindowState& window, TCalculator& calc);
// The start: reads the file once (or takes over the read of
// SettingsFileUnreadable) and applies it as above. From then on this
// process remembers what it read and later wrote there (a session per file
// name), so that a save needs no read while the file is unchanged, and
// merges when another copy of the program saved in the meantime.
void LoadSettings(const std::string& fileName, TWindowState& window, TCalculator& calc);
// Begins the start's read of fileName (the read, its parse and the history
// made of it) on a worker thread, so that it is done while the window is
// built; the first SettingsFileUnreadable or LoadSettings waits for it and,
// for that file, takes it over, unless the file has changed since (it is
// read again then). The temporary folder is taken here, before the worker
// starts. A second preload drops one nobody took.
void PreloadSettings(const std::string& fileName);
// The settings file the program's window uses when none is given: beside
// the running executable, else in the user's folder (SettingsFileLocation);
// empty where the executable's path cannot be had without the windowing
// library, which finds it later.
std::string RunningProgramSettingsFile();

// Ends what LoadSettings started for the file: later saves write as if no
// other copy ran.
void ForgetSettingsSession(const std::string& fileName);

// Whether the settings file is there but cannot be read (no permission, a
// folder in its place). Its content is unknown then, so the window loads
// nothing from it and writes nothing over it. The start's read: the
// LoadSettings that follows takes it over while the file is unchanged.
bool SettingsFileUnreadable(const std::string& fileName);
// What the window says about such a file at start: its full path, and that
// nothing of it will be overwritten.
std::string UnreadableSettingsMessage(const std::string& fileName);

// Erases Window, Vars and HistoryList, then writes the parts the selector
// names (1 position, 2 size and Maximized, 4 variables after PurgeVars,
// 8 the edit line, 16 calc.History) into the file object; UpdateFile writes it.
void SaveSettings(IniFile& file, int selector, const TWindowState& window, TCalculator& calc);
// $save: one complete write of the file. After LoadSettings, when another
// copy saved since this one last read or wrote the file, the two are
// merged: the other's new history entries stay (below ours), an entry or
// variable either deleted stays deleted, a variable changed by one keeps its
// value, one changed by both takes ours; the window's parts are ours.
// Under a lock of the file's folder, so that two copies take turns.
// EIniFileException when it cannot be written; the file is then unchanged.
void SaveSettings(const std::string& fileName, int selector, const TWindowState& window,
                  TCalculator& calc);

// The selector of the checked options, and their SaveConf (1 when none is checked).
int CheckedSelector(const TWindowState& window);
int SaveConfValue(const TWindowState& window);

// The exit routine's save: SaveSettings with the checked options, SaveConf,
// Extended, Degrees and Preview in Main (each only when not at its default or
// already there),
// one complete write, merged as above. EIniFileException as above.
void SaveSettingsAtExit(const std::string& fileName, const TWindowState& window, TCalculator& calc);

// LangPack of Main: the chosen package's path (empty for none), or nullopt
// when no choice was ever stored.
std::optional<std::string> ReadLangPack(const std::string& fileName);
// Stores the choice with one complete write, keeping what the file holds
// otherwise. EIniFileException as above.
void StoreLangPack(const std::string& fileName, const std::string& packagePath);
