#include "ImportFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "Calculator.h"
#include "Cp1252.h"
#include "NumberFormat.h"
#include "PlatformErrors.h"
#include "WholeFile.h"

namespace {

// Bytes no text file holds. Tab, line breaks, form feed and the old
// end-of-file mark (1A) pass; a NUL also catches UTF-16.
bool IsBinary(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A)
      return true;
  return false;
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = s[i];
    size_t length;
    unsigned min;
    unsigned code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = s[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool HasNonAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

// The export writes cp1252, or UTF-8 behind a mark; a text file from
// elsewhere is often UTF-8 without one, which cp1252 would garble.
std::string DecodeImportText(std::string_view bytes, const std::string& name) {
  if (bytes.starts_with(Utf8Bom)) {
    bytes.remove_prefix(Utf8Bom.size());
    if (!IsValidUtf8(bytes))
      throw EImportError("Datei " + name + " ist kein g\xC3\xBCltiger UTF-8-Text");
    return std::string(bytes);
  }
  if (HasNonAscii(bytes) && IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

// Lines end at LF, CR LF or a lone CR; a final line end makes no empty last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

constexpr std::string_view kHistoryHeading = "EXPRESSIONS (HISTORY)";

// Reads an export file's lines in order; any deviation from the structure
// the export writes is an error naming the line.
class ExportReader {
 public:
  ExportReader(const std::vector<std::string_view>& lines, const std::string& name)
      : lines_(lines), name_(name) {}

  void Parse(TImportSource& source) {
    Expect(kHistoryHeading);
    Expect("");
    const size_t entries = Count();
    source.Entries.reserve(entries);
    for (size_t i = 0; i < entries; ++i) {
      // An entry pasted into the list may hold a tab in its expression;
      // results never do, so the last tab divides.
      const auto [expression, result] = Fields(Next());
      source.Entries.push_back(MakeEntry(expression, result));
    }
    Expect("");
    Expect("");
    Expect("VARIABLES");
    Expect("");
    const size_t variables = Count();
    for (size_t i = 0; i < variables; ++i) {
      const auto [name, value] = Fields(Next());
      source.Variables.emplace_back(name, value);
    }
    // Empty lines after the end are forgiven (an editor may add one).
    while (next_ < lines_.size())
      if (!Next().empty()) Fail();
  }

 private:
  std::string_view Next() {
    ++next_;
    if (next_ > lines_.size()) Fail();  // the file ends early
    return lines_[next_ - 1];
  }

  void Expect(std::string_view line) {
    if (Next() != line) Fail();
  }

  // "Count", a tab and a decimal number no larger than the lines left.
  size_t Count() {
    const std::string_view line = Next();
    constexpr std::string_view prefix = "Count\t";
    if (!line.starts_with(prefix) || line.size() == prefix.size() ||
        line.size() > prefix.size() + 9)
      Fail();
    size_t count = 0;
    for (char c : line.substr(prefix.size())) {
      if (c < '0' || c > '9') Fail();
      count = count * 10 + size_t(c - '0');
    }
    if (count > lines_.size() - next_) Fail();  // also keeps a huge count from reserving
    return count;
  }

  std::pair<std::string, std::string> Fields(std::string_view line) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) Fail();
    return {std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
  }

  [[noreturn]] void Fail() {
    throw EImportError("Datei " + name_ + " ist keine g\xC3\xBCltige Exportdatei (Zeile " +
                       std::to_string(next_) + ")");
  }

  const std::vector<std::string_view>& lines_;
  const std::string& name_;
  size_t next_ = 0;  // the number (from 1) of the line read last
};

// A value written under either decimal separator: the file may come from
// a machine with the other one.
bool TryParseImportedNumber(const std::string& text, char decimalSeparator, long double& value) {
  if (TryParseNumber(text, decimalSeparator, value)) return true;
  return TryParseNumber(text, decimalSeparator == ',' ? '.' : ',', value);
}

// The command word of a "$" line, the text before the first blank, folded;
// empty for an expression.
std::string CommandWord(const std::string& line) {
  const std::string blanked = BlankLineBreaks(line);
  if (!blanked.starts_with('$')) return {};
  return FoldText(blanked.substr(0, blanked.find(' ')));
}

// Entries of the lines wait here and go on top in one block, as one insertion
// at the top of a long history per line would cost its length each time.
// The commands that read the history ($export, $save list) get them before
// they run; only those, or a file of many commands would pay the same again.
class PendingEntries {
 public:
  explicit PendingEntries(THistory& history) : history_(history) {}
  void Add(std::string entry) { newestLast_.push_back(std::move(entry)); }
  void Flush() {
    if (newestLast_.empty()) return;
    std::reverse(newestLast_.begin(), newestLast_.end());
    history_.InsertBlock(0, std::move(newestLast_));
    newestLast_.clear();
  }

 private:
  THistory& history_;
  std::vector<std::string> newestLast_;
};

TImportLine CalculateLine(TCalculator& calc, PendingEntries& pending, size_t number,
                          const std::string& line) {
  TImportLine outcome;
  outcome.LineNumber = number;
  std::optional<TEntryParts> parts;
  const std::string command = CommandWord(line);
  if (command == "$close") {
    parts = TEntryParts{BlankLineBreaks(line), std::string(ImportCloseRefused), true};
  } else {
    if (command == "$export" || command == "$save") pending.Flush();
    try {
      parts = calc.Calculate(line);
    } catch (const std::exception& e) {
      // Where the window shows its error box and adds no entry.
      outcome.Output = std::string("ERROR: ") + e.what();
      outcome.IsError = true;
      return outcome;
    }
  }
  if (!parts) return outcome;
  pending.Add(MakeEntry(*parts));
  outcome.Output = parts->Result;
  outcome.IsError = parts->IsError;
  outcome.EntryAdded = true;
  return outcome;
}

[[noreturn]] void ThrowTooLarge(const std::string& name) {
  throw EImportError("Datei " + name + " ist zu gro\xC3\x9F zum Importieren (mehr als " +
                     std::to_string(MaxImportFileSize >> 20) + " MiB)");
}

}  // namespace

TImportSource ParseImportText(std::string_view bytes, const std::string& name) {
  if (bytes.size() > MaxImportFileSize) ThrowTooLarge(name);
  const std::string text = DecodeImportText(bytes, name);
  const std::vector<std::string_view> lines = SplitLines(text);

  TImportSource source;
  if (!lines.empty() && lines[0] == kHistoryHeading) {
    // Its structure decides; an entry pasted into the list may hold any character.
    source.IsExportFile = true;
    ExportReader(lines, name).Parse(source);
    return source;
  }
  if (IsBinary(bytes)) throw EImportError("Datei " + name + " ist keine Textdatei");
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty()) source.Lines.emplace_back(i + 1, std::string(lines[i]));
  return source;
}

TImportSource ReadImportFile(const std::string& fileName) {
  // The size first, so that a huge file is not read into memory at all.
  struct stat st;
  if (stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) > MaxImportFileSize)
    ThrowTooLarge(fileName);
  std::string bytes;
  if (fileName.empty() || ReadWholeFile(fileName, bytes) != ReadResult::Ok)
    throw EFOpenError(fileName);
  return ParseImportText(bytes, fileName);
}

bool TImportResult::HasErrors() const {
  return LineErrors > 0 || !Messages.empty();
}

TImportResult ApplyImport(const TImportSource& source, TCalculator& calc, TImportMode mode,
                          const std::function<void(const TImportLine&)>& onLine) {
  TImportResult result;
  THistory& history = calc.History;
  if (!source.IsExportFile) {
    PendingEntries pending(history);
    for (const auto& [number, line] : source.Lines) {
      const TImportLine outcome = CalculateLine(calc, pending, number, line);
      ++result.LinesCalculated;
      if (outcome.EntryAdded) ++result.EntriesAdded;
      if (outcome.IsError) ++result.LineErrors;
      // The history shows the other errors; these would pass unseen.
      if (outcome.IsError && !outcome.EntryAdded)
        result.Messages.push_back("Zeile " + std::to_string(number) + ": " +
                                  outcome.Output.substr(std::string_view("ERROR: ").size()));
      if (onLine) onLine(outcome);
    }
    pending.Flush();
    return result;
  }

  if (mode == TImportMode::Replace) {
    history.Clear();
    for (const TVar& var : calc.Vars) calc.pParser.RemoveVariable(var.VarName);
    calc.Vars.clear();
  }
  if (!source.Entries.empty()) history.InsertBlock(0, source.Entries);
  result.EntriesAdded = source.Entries.size();
  for (const auto& [name, text] : source.Variables) {
    long double value;
    if (!TryParseImportedNumber(text, calc.Regional.DecimalSeparator, value)) {
      result.Messages.push_back("Variable " + name + " \xC3\xBC" + "bersprungen: '" + text +
                                "' ist kein g\xC3\xBCltiger Gleitkommawert");
      continue;
    }
    try {
      calc.SetVariable(name, value);
      ++result.VariablesSet;
    } catch (const Exception& e) {
      result.Messages.push_back("Variable " + name + " \xC3\xBC" + "bersprungen: " + e.Message());
    }
  }
  return result;
}

TImportResult ImportFile(const std::string& fileName, TCalculator& calc, TImportMode mode,
                         const std::function<void(const TImportLine&)>& onLine) {
  return ApplyImport(ReadImportFile(fileName), calc, mode, onLine);
}

std::string ImportReport(const TImportResult& result, size_t maxLines) {
  if (result.Messages.empty()) return {};
  std::string text = "Beim Importieren ausgelassen:";
  const size_t shown = std::min(maxLines, result.Messages.size());
  for (size_t i = 0; i < shown; ++i) text += "\n" + result.Messages[i];
  if (shown < result.Messages.size())
    text += "\n... und " + std::to_string(result.Messages.size() - shown) + " weitere";
  return text;
}
