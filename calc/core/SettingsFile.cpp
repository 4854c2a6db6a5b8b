#include "SettingsFile.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>

#include "Cp1252.h"
#include "ExtendedOptions.h"
#include "HistoryEntry.h"
#include "KVXUtils.h"
#include "NumberFormat.h"
#include "WholeFile.h"

namespace {

constexpr std::string_view kMain = "Main";
constexpr std::string_view kWindow = "Window";
constexpr std::string_view kVars = "Vars";
constexpr std::string_view kHistoryList = "HistoryList";

constexpr int kAllOptions = 2310;  // 2 * 3 * 5 * 7 * 11
constexpr std::string_view kMissingPart = "<Error>";

// A Count beyond the stored entries fills in error entries for the missing
// ones, but no more than this many in all: a damaged Count of two billion
// would fill the memory.
constexpr int kMaxMissingEntries = 1000;

std::string Indexed(std::string_view stem, int i) {
  std::string key(stem);
  key += std::to_string(i);
  return key;
}

// i when key is stem followed by i as the save writes it (no sign, no
// leading zero); the stem's letter case does not matter, as for every key.
std::optional<int> KeyIndex(std::string_view key, std::string_view stem) {
  if (key.size() <= stem.size() || key.size() > stem.size() + 10) return std::nullopt;
  if (!SameText(key.substr(0, stem.size()), stem)) return std::nullopt;
  const std::string_view digits = key.substr(stem.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 2147483647) return std::nullopt;
  return int(value);
}

// A stored value with either decimal separator: a file written under a
// locale with the other one must not lose its variables at the next exit.
// The number format has no thousands separator, so "0,1" and "0.1" are
// never ambiguous.
bool TryParseStoredNumber(const std::string& text, char decimalSeparator, long double& value) {
  if (TryParseNumber(text, decimalSeparator, value)) return true;
  const char other = decimalSeparator == ',' ? '.' : ',';
  return TryParseNumber(text, other, value);
}

// Entry i: a value that is no number is skipped; a missing name is "x", a
// missing value 0.
void LoadVariable(const IniFile& file, int i, TCalculator& calc) {
  long double value;
  if (!TryParseStoredNumber(file.ReadString(kVars, Indexed("Value", i), "0"),
                            calc.Regional.DecimalSeparator, value))
    return;
  calc.SetVariable(file.ReadString(kVars, Indexed("Name", i), "x"), value);
}

// The indexes below count that have a stored key stem<i> for one of the two
// stems, ascending.
std::vector<int> StoredIndexes(const IniFile& file, std::string_view section,
                               std::string_view stem1, std::string_view stem2, int count) {
  std::vector<int> stored;
  file.ForEachKey(section, [&](std::string_view key) {
    auto i = KeyIndex(key, stem1);
    if (!i) i = KeyIndex(key, stem2);
    if (i && *i < count) stored.push_back(*i);
  });
  std::sort(stored.begin(), stored.end());
  stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
  return stored;
}

// A variable the engine refuses (a bad name, a value beyond the double
// range) is skipped and its error kept for the caller: stopping there would
// leave the later parts unloaded and their options unchecked, and the next
// save would then erase the stored history without a word.
void LoadVariables(const IniFile& file, TCalculator& calc, std::exception_ptr& firstError) {
  if (!file.SectionExists(kVars)) return;
  const int count = file.ReadInteger(kVars, "Count", 0);
  auto load = [&](int i) {
    try {
      LoadVariable(file, i, calc);
    } catch (const Exception&) {
      if (!firstError) firstError = std::current_exception();
    }
  };
  // Every index without a stored Name and Value sets x to 0. A run of them
  // has the effect of its first one, so each run is read once and a damaged
  // Count of two billion costs nothing.
  int next = 0;
  for (int i : StoredIndexes(file, kVars, "Name", "Value", count)) {
    if (i > next) load(next);
    load(i);
    next = i + 1;
  }
  if (next < count) load(next);
}

void LoadHistory(const IniFile& file, THistory& history) {
  if (!file.SectionExists(kHistoryList)) return;
  const int count = file.ReadInteger(kHistoryList, "Count", 0);
  const std::vector<int> stored = StoredIndexes(file, kHistoryList, "Expression", "Result", count);
  const std::string missing = MakeEntry(kMissingPart, kMissingPart);
  std::vector<std::string> entries;
  entries.reserve(stored.size() + size_t(std::min(count, kMaxMissingEntries)));
  int next = 0, budget = kMaxMissingEntries;
  auto fillMissing = [&](int upTo) {
    for (; next < upTo && budget > 0; ++next, --budget) entries.push_back(missing);
    next = upTo;
  };
  for (int i : stored) {
    fillMissing(i);
    entries.push_back(
        MakeEntry(file.ReadString(kHistoryList, Indexed("Expression", i), kMissingPart),
                  file.ReadString(kHistoryList, Indexed("Result", i), kMissingPart)));
    next = i + 1;
  }
  fillMissing(count);
  history.InsertBlock(history.Count(), std::move(entries));
}

}  // namespace

int SaveConfFactor(SaveOption option) {
  switch (option) {
    case SaveOption::WinPos:
      return 2;
    case SaveOption::WinSize:
      return 3;
    case SaveOption::Vars:
      return 5;
    case SaveOption::Expr:
      return 7;
    case SaveOption::List:
      return 11;
  }
  return 1;
}

std::string SettingsFileName(const std::string& executablePath) {
#ifdef _WIN32
  const size_t slash = executablePath.find_last_of("\\/:");
#else
  const size_t slash = executablePath.rfind('/');
#endif
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = executablePath.rfind('.');
  // A name that starts with its only dot ("/x/.calc") has no extension.
  if (dot != std::string::npos && dot > nameStart) return executablePath.substr(0, dot) + ".INI";
  return executablePath + ".INI";
}

void LoadSettings(const IniFile& file, TWindowState& window, TCalculator& calc) {
  window.CheckedOptions = 0;
  const int conf = file.ReadInteger(kMain, "SaveConf", kAllOptions);
  // C++'s remainder has the sign of the dividend, so 0 and -2310 turn every option on.
  auto on = [&](SaveOption option) {
    if (conf % SaveConfFactor(option) != 0) return false;
    window.SetOptionChecked(option, true);
    return true;
  };

  if (on(SaveOption::WinPos)) {
    window.Left = file.ReadInteger(kWindow, "Left", window.Left);
    window.Top = file.ReadInteger(kWindow, "Top", window.Top);
    // Written with the size, read with the position.
    window.Maximized = file.ReadBool(kWindow, "Maximized", false);
  }
  if (on(SaveOption::WinSize)) {
    window.Width = file.ReadInteger(kWindow, "Width", window.Width);
    window.Height = file.ReadInteger(kWindow, "Height", window.Height);
  }
  std::exception_ptr refused;
  if (on(SaveOption::Vars)) LoadVariables(file, calc, refused);
  if (on(SaveOption::Expr)) window.Expression = file.ReadString(kWindow, "Expression", "");
  if (on(SaveOption::List)) LoadHistory(file, calc.History);
  const TExtendedOptions extended = ReadExtendedOptions(file);
  window.Extended = extended.Extended;
  window.Degrees = extended.Degrees;
  if (refused) std::rethrow_exception(refused);
}

bool SettingsFileUnreadable(const std::string& fileName) {
  std::string bytes;
  return ReadWholeFile(fileName, bytes) == ReadResult::Failed;
}

std::string UnreadableSettingsMessage(const std::string& fileName) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(fileName, ec);
  return "Datei " + (ec ? fileName : full.string()) +
         " kann nicht gelesen werden. Die Einstellungen werden nicht geladen, und nichts von "
         "dieser Datei wird \xC3\xBC"
         "berschrieben.";
}

void LoadSettings(const std::string& fileName, TWindowState& window, TCalculator& calc) {
  // A save in place that a kill cut short is finished before anything is read.
  CompleteInterruptedWrites(GetTempFolder());
  const IniFile file(fileName);
  LoadSettings(file, window, calc);
}

void SaveSettings(IniFile& file, int selector, const TWindowState& window, TCalculator& calc) {
  file.EraseSection(kWindow);
  file.EraseSection(kVars);
  file.EraseSection(kHistoryList);

  if (selector & int(SaveOption::WinPos)) {
    file.WriteInteger(kWindow, "Left", window.Left);
    file.WriteInteger(kWindow, "Top", window.Top);
  }
  if (selector & int(SaveOption::WinSize)) {
    file.WriteInteger(kWindow, "Width", window.Width);
    file.WriteInteger(kWindow, "Height", window.Height);
    file.WriteBool(kWindow, "Maximized", window.Maximized);
  }
  if (selector & int(SaveOption::Expr)) file.WriteString(kWindow, "Expression", window.Expression);
  if (selector & int(SaveOption::Vars)) {
    calc.PurgeVars();
    file.WriteInteger(kVars, "Count", int(calc.Vars.size()));
    for (size_t i = 0; i < calc.Vars.size(); ++i) {
      file.WriteString(kVars, Indexed("Name", int(i)), calc.Vars[i].VarName);
      // The engine keeps its variables in double precision; so does the file.
      file.WriteString(
          kVars, Indexed("Value", int(i)),
          FormatNumber(static_cast<double>(calc.Vars[i].VarValue), calc.Regional.DecimalSeparator));
    }
  }
  if (selector & int(SaveOption::List)) {
    const std::vector<std::string>& entries = calc.History.Entries();
    file.WriteInteger(kHistoryList, "Count", int(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      file.WriteString(kHistoryList, Indexed("Expression", int(i)), EntryExpression(entries[i]));
      file.WriteString(kHistoryList, Indexed("Result", int(i)), EntryResult(entries[i]));
    }
  }
}

void SaveSettings(const std::string& fileName, int selector, const TWindowState& window,
                  TCalculator& calc) {
  IniFile file(fileName);
  SaveSettings(file, selector, window, calc);
  file.UpdateFile();
}

int CheckedSelector(const TWindowState& window) {
  int selector = 0;
  for (SaveOption option : kSaveOptions)
    if (window.OptionChecked(option)) selector |= int(option);
  return selector;
}

int SaveConfValue(const TWindowState& window) {
  int conf = 1;
  for (SaveOption option : kSaveOptions)
    if (window.OptionChecked(option)) conf *= SaveConfFactor(option);
  return conf;
}

void SaveSettingsAtExit(const std::string& fileName, const TWindowState& window,
                        TCalculator& calc) {
  IniFile file(fileName);
  SaveSettings(file, CheckedSelector(window), window, calc);
  file.WriteInteger(kMain, "SaveConf", SaveConfValue(window));
  WriteExtendedOptions(file, {window.Extended, window.Degrees});
  file.UpdateFile();
}

std::optional<std::string> ReadLangPack(const std::string& fileName) {
  const IniFile file(fileName);
  if (!file.ValueExists(kMain, "LangPack")) return std::nullopt;
  return file.ReadString(kMain, "LangPack", "");
}

void StoreLangPack(const std::string& fileName, const std::string& packagePath) {
  IniFile file(fileName);
  file.WriteString(kMain, "LangPack", packagePath);
  file.UpdateFile();
}
