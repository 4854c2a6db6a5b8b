#include "SettingsFile.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <variant>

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

using enum SaveOption;

// The options: each one's factor in SaveConf.
struct OptionRow {
  SaveOption option;
  int factor;
};
constexpr OptionRow kOptionRows[] = {{WinPos, 2}, {WinSize, 3}, {Vars, 5}, {Expr, 7}, {List, 11}};

// The keys of the Window section, in the order a save writes them: the part
// whose save writes a key and the option under which the load reads it
// (Maximized is written with the size and read with the position), and the
// window state's field. A missing key leaves an integer as it is (the
// design value) and reads a Boolean as false, a text as empty.
struct WindowKey {
  std::string_view key;
  SaveOption written, read;
  std::variant<int TWindowState::*, bool TWindowState::*, std::string TWindowState::*> field;
};
const WindowKey kWindowKeys[] = {
    {"Left", WinPos, WinPos, &TWindowState::Left},
    {"Top", WinPos, WinPos, &TWindowState::Top},
    {"Width", WinSize, WinSize, &TWindowState::Width},
    {"Height", WinSize, WinSize, &TWindowState::Height},
    {"Maximized", WinSize, WinPos, &TWindowState::Maximized},
    {"Expression", Expr, Expr, &TWindowState::Expression},
};

// Overloads for std::visit.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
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
  // The letter case the save writes first: a long history has 200,000 such keys.
  if (!key.starts_with(stem) && !SameText(key.substr(0, stem.size()), stem)) return std::nullopt;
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

// The history of a section in the shape this program saves it: Count
// first, then Expression<i> and Result<i> for i from 0 to Count - 1, in
// this order, each once (other keys may stand between). Read in one pass
// straight into entries; false, with entries unfinished, as soon as the
// section departs from that shape.
bool StoredHistoryAsSaved(const IniFile& file, THistoryEntries& entries) {
  std::optional<int> count;
  int next = 0;
  std::optional<std::string_view> expression;
  bool asSaved = true;
  file.ForEachValue(kHistoryList, [&](std::string_view key, std::string_view value) {
    const std::optional<int> e = KeyIndex(key, "Expression");
    const std::optional<int> r = e ? std::nullopt : KeyIndex(key, "Result");
    if (!e && !r) {
      if (!count && SameText(key, "Count")) count = ParseIniInteger(value).value_or(0);
      return true;
    }
    const int i = e ? *e : *r;
    if (!count || i != next || i >= *count || e.has_value() == expression.has_value())
      return asSaved = false;
    if (e) {
      expression = value;
    } else {
      entries.PushBack({*expression, EntrySeparator, value});
      expression.reset();
      ++next;
    }
    return true;
  });
  return asSaved && !expression && next == count.value_or(0);
}

// The history as stored, top first; missing entries read as "<Error>¤<Error>".
// Each entry gets what reading its two keys would give (the first of
// repeated keys, in any letter case), from one pass over the section: a
// lookup per key costs a long history most of its start.
THistoryEntries StoredHistory(const IniFile& file) {
  THistoryEntries entries;
  if (!file.SectionExists(kHistoryList)) return entries;
  if (StoredHistoryAsSaved(file, entries)) return entries;
  entries.clear();

  struct Part {
    int index;
    bool isResult;
    std::string_view value;
  };
  std::vector<Part> parts;
  std::optional<std::string_view> countText;
  file.ForEachValue(kHistoryList, [&](std::string_view key, std::string_view value) {
    if (const auto i = KeyIndex(key, "Expression"))
      parts.push_back({*i, false, value});
    else if (const auto j = KeyIndex(key, "Result"))
      parts.push_back({*j, true, value});
    else if (!countText && SameText(key, "Count"))
      countText = value;
    return true;
  });
  const int count = countText ? ParseIniInteger(*countText).value_or(0) : 0;
  // By entry, its expression before its result; stable, so that of
  // repeated keys the first stays in front.
  std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) {
    return a.index != b.index ? a.index < b.index : a.isResult < b.isResult;
  });

  const std::string missing = MakeEntry(kMissingPart, kMissingPart);
  int next = 0, budget = kMaxMissingEntries;
  auto fillMissing = [&](int upTo) {
    for (; next < upTo && budget > 0; ++next, --budget) entries.push_back(missing);
    next = upTo;
  };
  for (size_t k = 0; k < parts.size() && parts[k].index < count;) {
    const int i = parts[k].index;
    std::optional<std::string_view> expression, result;
    for (; k < parts.size() && parts[k].index == i; ++k) {
      std::optional<std::string_view>& part = parts[k].isResult ? result : expression;
      if (!part) part = parts[k].value;
    }
    fillMissing(i);
    entries.PushBack(
        {expression.value_or(kMissingPart), EntrySeparator, result.value_or(kMissingPart)});
    next = i + 1;
  }
  fillMissing(count);
  return entries;
}

// A variable as the file keeps it: its name, its value as written and as a number.
struct StoredVar {
  std::string name;
  std::string text;
  double value = 0;
};

// The variables as a load would set them: values that are no number
// skipped, a missing name "x", a missing value 0, a later name (any letter
// case) overwriting an earlier one in its place.
std::vector<StoredVar> StoredVariables(const IniFile& file, char decimalSeparator) {
  std::vector<StoredVar> vars;
  if (!file.SectionExists(kVars)) return vars;
  const int count = file.ReadInteger(kVars, "Count", 0);
  std::unordered_map<std::string, size_t> byName;
  auto take = [&](int i) {
    std::string text = file.ReadString(kVars, Indexed("Value", i), "0");
    long double value;
    if (!TryParseStoredNumber(text, decimalSeparator, value)) return;
    StoredVar var{file.ReadString(kVars, Indexed("Name", i), "x"), std::move(text), double(value)};
    const auto [it, added] = byName.try_emplace(FoldText(var.name), vars.size());
    if (added)
      vars.push_back(std::move(var));
    else
      vars[it->second] = std::move(var);
  };
  int next = 0;
  for (int i : StoredIndexes(file, kVars, "Name", "Value", count)) {
    if (i > next) take(next);
    take(i);
    next = i + 1;
  }
  if (next < count) take(next);
  return vars;
}

uint64_t EntryHash(std::string_view entry) {
  return std::hash<std::string_view>{}(entry);
}

std::vector<uint64_t> EntryHashes(const std::vector<std::string>& entries) {
  std::vector<uint64_t> hashes;
  hashes.reserve(entries.size());
  for (const std::string& entry : entries) hashes.push_back(EntryHash(entry));
  return hashes;
}
std::vector<uint64_t> EntryHashes(const THistoryEntries& entries) {
  std::vector<uint64_t> hashes;
  hashes.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) hashes.push_back(EntryHash(entries.View(i)));
  return hashes;
}

// The history the saving copy writes when another copy saved since the two
// last agreed on the file (base): the entries the other added stay, below
// the saving copy's new ones and above the entries they stood above before;
// an entry either of them deleted stays deleted. Entries are told apart by
// their text, a repeated text by how often it occurs.
std::vector<std::string> MergeHistory(const std::vector<uint64_t>& base,
                                      const THistoryEntries& ours,
                                      std::vector<std::string> theirs) {
  std::unordered_map<uint64_t, int> inBase;
  for (uint64_t h : base) ++inBase[h];
  // How many of each base entry a side kept; the rest of its entries are new.
  auto kept = [&](const std::vector<uint64_t>& side, std::vector<bool>& isNew) {
    std::unordered_map<uint64_t, int> left = inBase, keptCount;
    isNew.assign(side.size(), true);
    for (size_t i = 0; i < side.size(); ++i) {
      auto it = left.find(side[i]);
      if (it == left.end() || it->second == 0) continue;
      --it->second;
      ++keptCount[side[i]];
      isNew[i] = false;
    }
    return keptCount;
  };
  const std::vector<uint64_t> ourHashes = EntryHashes(ours);
  const std::vector<uint64_t> theirHashes = EntryHashes(theirs);
  std::vector<bool> ourNew, theirNew;
  const auto ourKept = kept(ourHashes, ourNew);
  auto theirKept = kept(theirHashes, theirNew);
  // Base entries the other copy deleted: as many as it kept fewer of.
  std::unordered_map<uint64_t, int> theyDeleted;
  for (const auto& [h, n] : inBase) {
    const auto it = theirKept.find(h);
    const int deleted = n - (it == theirKept.end() ? 0 : it->second);
    if (deleted > 0) theyDeleted[h] = deleted;
  }
  auto survives = [&](uint64_t h) { return ourKept.contains(h); };

  // Each run of their new entries goes above the next entry below it that
  // both still have; runs with none below go to the bottom.
  std::unordered_map<uint64_t, std::vector<size_t>> above;
  std::vector<size_t> bottom;
  std::vector<size_t> run;
  for (size_t j = 0; j < theirs.size(); ++j) {
    if (theirNew[j]) {
      run.push_back(j);
    } else if (!run.empty() && survives(theirHashes[j])) {
      std::vector<size_t>& slot = above[theirHashes[j]];
      slot.insert(slot.end(), run.begin(), run.end());
      run.clear();
    }
  }
  bottom = std::move(run);

  std::vector<std::string> merged;
  merged.reserve(ours.size() + theirs.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    const uint64_t h = ourHashes[i];
    if (!ourNew[i]) {
      if (auto it = above.find(h); it != above.end()) {
        for (size_t j : it->second) merged.push_back(std::move(theirs[j]));
        above.erase(it);
      }
      if (auto it = theyDeleted.find(h); it != theyDeleted.end() && it->second > 0) {
        --it->second;
        continue;
      }
    }
    merged.push_back(ours[i]);
  }
  for (auto& [h, rest] : above)
    for (size_t j : rest) bottom.push_back(j);
  for (size_t j : bottom) merged.push_back(std::move(theirs[j]));
  return merged;
}

// The variables the saving copy writes after another copy saved: one changed
// (or added, or removed) by only one of the two has that copy's value, one
// changed by both the saving copy's. Ours come in our order, theirs that we
// lack behind them.
std::vector<StoredVar> MergeVariables(const std::vector<StoredVar>& base,
                                      const std::vector<StoredVar>& ours,
                                      const std::vector<StoredVar>& theirs) {
  auto byName = [](const std::vector<StoredVar>& vars) {
    std::unordered_map<std::string, const StoredVar*> map;
    for (const StoredVar& var : vars) map[FoldText(var.name)] = &var;
    return map;
  };
  const auto inBase = byName(base), inOurs = byName(ours), inTheirs = byName(theirs);
  auto find = [](const auto& map, const std::string& key) -> const StoredVar* {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
  };
  auto same = [](const StoredVar* a, const StoredVar* b) {
    return (!a && !b) || (a && b && a->value == b->value);
  };
  std::vector<StoredVar> merged;
  for (const StoredVar& var : ours) {
    const std::string key = FoldText(var.name);
    const StoredVar* b = find(inBase, key);
    const StoredVar* t = find(inTheirs, key);
    if (same(&var, b) && !same(t, b)) {
      if (t) merged.push_back(*t);  // only they changed it; gone when they removed it
    } else {
      merged.push_back(var);
    }
  }
  for (const StoredVar& var : theirs) {
    const std::string key = FoldText(var.name);
    if (find(inOurs, key)) continue;
    const StoredVar* b = find(inBase, key);
    // We removed it: it stays removed unless only they changed it.
    if (b && same(&var, b)) continue;
    merged.push_back(var);
  }
  return merged;
}

// The parts a save writes: the window's bounds and edit line, the variables
// and the history, each when the selector names it.
struct SavedParts {
  int selector = 0;
  const TWindowState* window = nullptr;
  std::vector<StoredVar> vars;
  const THistoryEntries* history = nullptr;
};

std::vector<StoredVar> OurVariables(TCalculator& calc) {
  calc.PurgeVars();
  std::vector<StoredVar> vars;
  vars.reserve(calc.Vars.size());
  for (const TVar& var : calc.Vars) {
    // The engine keeps its variables in double precision; so does the file.
    const double value = static_cast<double>(var.VarValue);
    vars.push_back({var.VarName, FormatNumber(value, calc.Regional.DecimalSeparator), value});
  }
  return vars;
}

// Appends the selected parts as new sections, each built in one buffer:
// what writing key after key would give.
void AppendParts(IniFile& file, const SavedParts& parts) {
  const TWindowState& window = *parts.window;
  std::string body;
  auto integer = [&](std::string_view key, int value) {
    IniFile::AppendKeyLine(body, key, std::to_string(value));
  };
  for (const WindowKey& row : kWindowKeys) {
    if (!(parts.selector & int(row.written))) continue;
    std::visit(
        Overloaded{
            [&](int TWindowState::*f) { integer(row.key, window.*f); },
            [&](bool TWindowState::*f) {
              IniFile::AppendKeyLine(body, row.key, window.*f ? "1" : "0");
            },
            [&](std::string TWindowState::*f) { IniFile::AppendKeyLine(body, row.key, window.*f); },
        },
        row.field);
  }
  if (!body.empty()) file.AppendSection(kWindow, std::move(body));

  if (parts.selector & int(SaveOption::Vars)) {
    body.clear();
    integer("Count", int(parts.vars.size()));
    for (size_t i = 0; i < parts.vars.size(); ++i) {
      IniFile::AppendKeyLine(body, Indexed("Name", int(i)), parts.vars[i].name);
      IniFile::AppendKeyLine(body, Indexed("Value", int(i)), parts.vars[i].text);
    }
    file.AppendSection(kVars, std::move(body));
  }
  if (parts.selector & int(SaveOption::List)) {
    const THistoryEntries& entries = *parts.history;
    body.clear();
    size_t size = 16;
    for (size_t i = 0; i < entries.size(); ++i) size += entries.View(i).size() + 32;
    body.reserve(size);
    integer("Count", int(entries.size()));
    std::string key;
    for (size_t i = 0; i < entries.size(); ++i) {
      // Fields 0 and 1, as EntryExpression and EntryResult give them, without copies.
      const std::string_view entry = entries.View(i);
      const size_t first = entry.find(EntrySeparator);
      std::string_view expression = entry, result;
      if (first != std::string_view::npos) {
        expression = entry.substr(0, first);
        result = entry.substr(first + EntrySeparator.size());
        result = result.substr(0, result.find(EntrySeparator));
      }
      key.assign("Expression").append(std::to_string(i));
      IniFile::AppendKeyLine(body, key, expression);
      key.assign("Result").append(std::to_string(i));
      IniFile::AppendKeyLine(body, key, result);
    }
    file.AppendSection(kHistoryList, std::move(body));
  }
}

void ErasePartSections(IniFile& file) {
  file.EraseSection(kWindow);
  file.EraseSection(kVars);
  file.EraseSection(kHistoryList);
}

// The file without the sections a save replaces, parsed anew from its own
// bytes, so that the long sections' text goes.
std::unique_ptr<IniFile> RestOf(const IniFile& file) {
  return std::make_unique<IniFile>(file.FileName(),
                                   file.BytesWithout({kWindow, kVars, kHistoryList}), false);
}

// The start's read of the file, parsed, with the history taken out of the
// text, so that the long section's text goes as soon as its entries are
// made: all the load needs of the file.
struct StartRead {
  bool failed = false;
  FileSignature signature;
  std::unique_ptr<IniFile> file;  // without HistoryList
  std::unique_ptr<IniFile> rest;  // without Window, Vars and HistoryList; null when failed
  THistoryEntries history;        // StoredHistory of the file as read
  std::vector<uint64_t> hashes;   // of history
};

// The file read as the start reads it: a write in place that a kill cut
// short is finished first.
std::unique_ptr<StartRead> ReadForStart(const std::string& fileName,
                                        const std::string& tempFolder) {
  CompleteInterruptedWrites(tempFolder);
  auto read = std::make_unique<StartRead>();
  std::string bytes;
  read->failed = ReadWholeFile(fileName, bytes, read->signature) == ReadResult::Failed;
  const IniFile whole(fileName, std::move(bytes), read->failed);
  read->history = StoredHistory(whole);
  read->hashes = EntryHashes(read->history);
  read->file =
      std::make_unique<IniFile>(fileName, whole.BytesWithout({kHistoryList}), read->failed);
  if (!read->failed) read->rest = RestOf(*read->file);
  return read;
}

// A start's read begun on a worker thread (PreloadSettings); the first
// read at start joins it (TakePreloaded).
struct Preload {
  std::string fileName;
  std::future<std::unique_ptr<StartRead>> read;
};
Preload& ThePreload() {
  static Preload preload;
  return preload;
}

// The preloaded read of fileName, once it is done; null when there is none
// for that file or it failed (the caller then reads as ever). A preload of
// another file is waited for and dropped: the worker is done before the
// window's load goes on, and never runs into the program's end.
std::unique_ptr<StartRead> TakePreloaded(const std::string& fileName) {
  Preload& preload = ThePreload();
  if (!preload.read.valid()) return nullptr;
  std::unique_ptr<StartRead> read = preload.read.get();
  return preload.fileName == fileName ? std::move(read) : nullptr;
}

// What this copy of the program last read or wrote of its settings file:
// enough for a save to know, without reading the file, whether another
// copy changed it since, and if so what each of the two changed.
struct Session {
  // A read at start not yet taken up by the load (the check for an
  // unreadable file reads first).
  std::unique_ptr<StartRead> pending;

  bool loaded = false;
  bool unreadable = false;
  // The file as this copy last left it; nullopt after a save that merged
  // another copy's work, so that the next save reads the file again.
  std::optional<FileSignature> signature;
  // The file without its Window, Vars and HistoryList sections.
  std::unique_ptr<IniFile> rest;
  // The state both copies started from: the history (as hashes) and the variables.
  std::vector<uint64_t> entries;
  std::vector<StoredVar> vars;
};

std::map<std::string, Session>& Sessions() {
  static std::map<std::string, Session> sessions;
  return sessions;
}

Session* FindSession(const std::string& fileName) {
  auto& sessions = Sessions();
  const auto it = sessions.find(fileName);
  return it == sessions.end() ? nullptr : &it->second;
}

// The start's read: the preloaded one while the file is still what it read.
void ReadAtStart(const std::string& fileName, Session& session) {
  std::unique_ptr<StartRead> read = TakePreloaded(fileName);
  if (!read || SignatureOf(fileName) != read->signature)
    read = ReadForStart(fileName, GetTempFolder());
  session.pending = std::move(read);
}

// The start's read, taken over from the readability check when the file
// has not changed since.
Session& StartSession(const std::string& fileName) {
  Session& session = Sessions()[fileName];
  if (!session.pending || SignatureOf(fileName) != session.pending->signature) {
    session = Session{};
    ReadAtStart(fileName, session);
  }
  return session;
}

std::string FullPath(const std::string& fileName) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(fileName, ec);
  return ec ? fileName : full.string();
}

// The session's copy of the file, when the file still is what this copy
// last read or wrote.
const IniFile* Unchanged(Session* session, const std::string& fileName) {
  if (!session || !session->loaded || session->unreadable || !session->signature || !session->rest)
    return nullptr;
  const std::optional<FileSignature> now = SignatureOf(fileName);
  return now && *now == *session->signature ? session->rest.get() : nullptr;
}

// One save: window parts (selector), and at exit the options in Main; or
// only the language package (langPack). Under the folder's lock from the
// look at the file to the write, so that a second copy saving at the same
// moment waits and then merges.
void Save(const std::string& fileName, int selector, const TWindowState* window, TCalculator* calc,
          bool atExit, const std::optional<std::string>& langPack) {
  const FolderWriteLock lock(fileName);
  Session* session = FindSession(fileName);
  if (session && (!session->loaded || session->unreadable)) session = nullptr;

  std::unique_ptr<IniFile> out;
  bool merged = false;
  // What the other copy saved, when this one has to merge it.
  bool theirVarsKept = false, theirHistoryKept = false;
  std::vector<StoredVar> theirVars;
  std::vector<std::string> theirHistory;
  if (const IniFile* rest = langPack ? nullptr : Unchanged(session, fileName)) {
    out = std::make_unique<IniFile>(fileName, rest->Bytes(), false);
  } else {
    std::string bytes;
    FileSignature signature;
    const bool failed = ReadWholeFile(fileName, bytes, signature) == ReadResult::Failed;
    if (failed) throw EIniFileException(FullPath(fileName));
    out = std::make_unique<IniFile>(fileName, std::move(bytes), false);
    merged = session && (!session->signature || signature != *session->signature);
    if (merged && !langPack) {
      // A part the other copy does not keep (it saves without that option)
      // has nothing to merge: it would count as all deleted.
      theirVarsKept = out->SectionExists(kVars);
      theirHistoryKept = out->SectionExists(kHistoryList);
      if (theirVarsKept) theirVars = StoredVariables(*out, calc->Regional.DecimalSeparator);
      if (theirHistoryKept) theirHistory = StoredHistory(*out);
    }
    if (!langPack) ErasePartSections(*out);
  }

  SavedParts parts;
  parts.selector = selector;
  parts.window = window;
  THistoryEntries history;
  std::vector<StoredVar> ourVars;
  if (!langPack) {
    if (selector & int(SaveOption::Vars)) {
      ourVars = OurVariables(*calc);
      parts.vars = theirVarsKept ? MergeVariables(session->vars, ourVars, theirVars) : ourVars;
    }
    parts.history = &calc->History.Entries();
    if ((selector & int(SaveOption::List)) && theirHistoryKept) {
      std::vector<std::string> merged =
          MergeHistory(session->entries, calc->History.Entries(), std::move(theirHistory));
      for (const std::string& entry : merged) history.push_back(entry);
      parts.history = &history;
    }
  }

  std::unique_ptr<IniFile> rest;
  if (langPack) {
    out->WriteString(kMain, "LangPack", *langPack);
  } else {
    // Kept for the next save before the parts go in.
    if (session) rest = std::make_unique<IniFile>(fileName, out->Bytes(), false);
    AppendParts(*out, parts);
    auto writeMain = [&](IniFile& file) {
      file.WriteInteger(kMain, "SaveConf", SaveConfValue(*window));
      WriteExtendedOptions(file, {window->Extended, window->Degrees, window->Preview});
    };
    if (atExit) {
      writeMain(*out);
      if (rest) writeMain(*rest);
    }
  }
  out->UpdateFile();

  if (!session) return;
  if (langPack) {
    // Only Main changed; the other parts are what the file held.
    if (session->rest) session->rest->WriteString(kMain, "LangPack", *langPack);
  } else {
    session->rest = std::move(rest);
    session->entries = (selector & int(SaveOption::List)) ? EntryHashes(calc->History.Entries())
                                                          : std::vector<uint64_t>{};
    session->vars = std::move(ourVars);
  }
  session->signature = merged ? std::nullopt : SignatureOf(fileName);
}

}  // namespace

void PreloadSettings(const std::string& fileName) {
  Preload& preload = ThePreload();
  if (preload.read.valid()) preload.read.wait();  // nobody took it: it goes
  auto read = [fileName, temp = GetTempFolder()]() -> std::unique_ptr<StartRead> {
    try {
      return ReadForStart(fileName, temp);
    } catch (...) {
      return nullptr;  // read again when it is needed
    }
  };
  try {
    preload.read = std::async(std::launch::async, std::move(read));
    preload.fileName = fileName;
  } catch (const std::system_error&) {
    // No thread to be had: the load reads the file itself.
  }
}

std::string RunningProgramSettingsFile() {
#ifdef __linux__
  std::error_code ec;
  const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) return SettingsFileLocation(SettingsFileName(executable.string()));
#endif
  return {};
}

void ForgetSettingsSession(const std::string& fileName) {
  Sessions().erase(fileName);
}

int SaveConfFactor(SaveOption option) {
  for (const OptionRow& row : kOptionRows)
    if (row.option == option) return row.factor;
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

// LoadSettings of file, whose history, when stored is given, is that one
// (the start's read made it already); loaded tells whether the history was
// appended.
static void LoadParts(const IniFile& file, TWindowState& window, TCalculator& calc,
                      THistoryEntries* stored, bool& historyLoaded) {
  window.CheckedOptions = 0;
  const int conf = file.ReadInteger(kMain, "SaveConf", kAllOptions);
  // C++'s remainder has the sign of the dividend, so 0 and -2310 turn every option on.
  for (const OptionRow& row : kOptionRows)
    window.SetOptionChecked(row.option, conf % row.factor == 0);
  for (const WindowKey& row : kWindowKeys) {
    if (!window.OptionChecked(row.read)) continue;
    std::visit(
        Overloaded{
            [&](int TWindowState::*f) {
              window.*f = file.ReadInteger(kWindow, row.key, window.*f);
            },
            [&](bool TWindowState::*f) { window.*f = file.ReadBool(kWindow, row.key, false); },
            [&](std::string TWindowState::*f) {
              window.*f = file.ReadString(kWindow, row.key, "");
            },
        },
        row.field);
  }
  std::exception_ptr refused;
  if (window.OptionChecked(Vars)) LoadVariables(file, calc, refused);
  if (window.OptionChecked(List)) {
    calc.History.AppendBlock(stored ? std::move(*stored) : StoredHistory(file));
    historyLoaded = true;
  }
  const TExtendedOptions extended = ReadExtendedOptions(file);
  window.Extended = extended.Extended;
  window.Degrees = extended.Degrees;
  window.Preview = extended.Preview;
  if (refused) std::rethrow_exception(refused);
}

void LoadSettings(const IniFile& file, TWindowState& window, TCalculator& calc) {
  bool historyLoaded = false;
  LoadParts(file, window, calc, nullptr, historyLoaded);
}

bool SettingsFileUnreadable(const std::string& fileName) {
  Session& session = Sessions()[fileName];
  if (session.loaded && !session.pending) session = Session{};
  if (!session.pending || SignatureOf(fileName) != session.pending->signature)
    ReadAtStart(fileName, session);
  return session.pending->failed;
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
  Session& session = StartSession(fileName);
  const std::unique_ptr<StartRead> read = std::move(session.pending);
  session.loaded = true;
  session.unreadable = read->failed;
  if (!session.unreadable) {
    session.signature = read->signature;
    session.rest = std::move(read->rest);
  }
  const IniFile& file = *read->file;
  session.vars = StoredVariables(file, calc.Regional.DecimalSeparator);
  bool historyLoaded = false;
  // The history both copies start from: what the window loaded of it, or
  // the stored one when the window keeps none.
  auto remember = [&] {
    if (!window.OptionChecked(SaveOption::List) || historyLoaded)
      session.entries = std::move(read->hashes);
    else
      session.entries.clear();
  };
  try {
    LoadParts(file, window, calc, &read->history, historyLoaded);
  } catch (...) {
    remember();
    throw;
  }
  remember();
}

void SaveSettings(IniFile& file, int selector, const TWindowState& window, TCalculator& calc) {
  ErasePartSections(file);
  SavedParts parts;
  parts.selector = selector;
  parts.window = &window;
  if (selector & int(SaveOption::Vars)) parts.vars = OurVariables(calc);
  parts.history = &calc.History.Entries();
  AppendParts(file, parts);
}

void SaveSettings(const std::string& fileName, int selector, const TWindowState& window,
                  TCalculator& calc) {
  Save(fileName, selector, &window, &calc, false, std::nullopt);
}

int CheckedSelector(const TWindowState& window) {
  int selector = 0;
  for (SaveOption option : kSaveOptions)
    if (window.OptionChecked(option)) selector |= int(option);
  return selector;
}

int SaveConfValue(const TWindowState& window) {
  int conf = 1;
  for (const OptionRow& row : kOptionRows)
    if (window.OptionChecked(row.option)) conf *= row.factor;
  return conf;
}

void SaveSettingsAtExit(const std::string& fileName, const TWindowState& window,
                        TCalculator& calc) {
  Save(fileName, CheckedSelector(window), &window, &calc, true, std::nullopt);
}

std::optional<std::string> ReadLangPack(const std::string& fileName) {
  Session* session = FindSession(fileName);
  const IniFile* known = Unchanged(session, fileName);
  std::unique_ptr<IniFile> read;
  if (!known && session && session->pending && SignatureOf(fileName) == session->pending->signature)
    known = session->pending->file.get();
  if (!known) {
    read = std::make_unique<IniFile>(fileName);
    known = read.get();
  }
  if (!known->ValueExists(kMain, "LangPack")) return std::nullopt;
  return known->ReadString(kMain, "LangPack", "");
}

void StoreLangPack(const std::string& fileName, const std::string& packagePath) {
  Save(fileName, 0, nullptr, nullptr, false, packagePath);
}
