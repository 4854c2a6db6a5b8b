#include "ImportFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "Calculator.h"
#include "ClipboardEntries.h"
#include "Cp1252.h"
#include "ExportFile.h"
#include "NumberFormat.h"
#include "PlatformErrors.h"
#include "WholeFile.h"
#include "WindowTexts.h"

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

// The file as the import's errors name it, and the table their texts come from.
struct TImportFileName {
  const std::string& Name;
  const TMessageTable& Table;
  std::string Text(std::string_view key, std::string more = {}) const {
    return ImportMessage(Table, key, {Name, std::move(more)});
  }
};

// The export writes cp1252, or UTF-8 behind a mark; a text file from
// elsewhere is often UTF-8 without one, which cp1252 would garble.
std::string DecodeImportText(std::string_view bytes, const TImportFileName& file) {
  if (bytes.starts_with(Utf8Bom)) {
    bytes.remove_prefix(Utf8Bom.size());
    if (!IsValidUtf8(bytes)) throw EImportError(file.Text("ImportNotUtf8"));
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

// An entry from an export file's two fields. The entry's expression part ends
// at its first separator, so one inside the expression field would cut the
// result off; it becomes "_", as in a typed expression.
std::string ImportedEntry(std::string_view expression, std::string_view result) {
  std::string cleaned;
  cleaned.reserve(expression.size());
  for (size_t i = 0; i < expression.size(); ++i) {
    if (expression.substr(i).starts_with(EntrySeparator)) {
      cleaned += '_';
      i += EntrySeparator.size() - 1;
    } else {
      cleaned += expression[i];
    }
  }
  return MakeEntry(cleaned, result);
}

[[noreturn]] void ThrowDamaged(const TImportFileName& file, size_t line) {
  throw EImportError(file.Text("ImportDamaged", std::to_string(line)));
}

// Reads an export file's lines in order; any deviation from the structure
// the export writes is an error naming the line.
class ExportReader {
 public:
  ExportReader(const std::vector<std::string_view>& lines, const TImportFileName& file)
      : lines_(lines), name_(file) {}

  void Parse(TImportSource& source) {
    Expect(kHistoryHeading);
    Expect("");
    const size_t entries = Count();
    source.Entries.reserve(entries);
    for (size_t i = 0; i < entries; ++i) {
      // An entry pasted into the list may hold a tab in its expression;
      // results never do, so the last tab divides.
      const auto [expression, result] = Fields(Next());
      source.Entries.push_back(ImportedEntry(expression, result));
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

  [[noreturn]] void Fail() { ThrowDamaged(name_, next_); }

  const std::vector<std::string_view>& lines_;
  const TImportFileName& name_;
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
std::string CommandWord(std::string_view line) {
  const std::string blanked = BlankLineBreaks(std::string(line));
  if (!blanked.starts_with('$')) return {};
  return FoldText(blanked.substr(0, blanked.find(' ')));
}

// Characters, not bytes: the edit line counts them so.
size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// ---------------------------------------------------------------- the table exports

// The CSV export's header row, as BuildCsvText writes it.
std::string CsvHeader() {
  std::string header;
  for (std::string_view column : ExportTableColumns)
    header += (header.empty() ? "" : ",") + std::string(column);
  return header;
}

std::string HtmlHeader() {
  std::string header = "<tr>";
  for (std::string_view column : ExportTableColumns)
    header += "<th>" + std::string(column) + "</th>";
  return header + "</tr>";
}

// The apostrophe the CSV export puts before a text a spreadsheet would run
// as a formula comes off again.
std::string WithoutFormulaGuard(std::string field) {
  if (field.size() >= 2 && field[0] == '\'' &&
      std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
    field.erase(0, 1);
  return field;
}

// One row of a table export: history entry or variable.
void AddTableRow(TImportSource& source, std::vector<std::string>& fields,
                 const std::function<void()>& fail) {
  if (fields.size() != std::size(ExportTableColumns)) fail();
  if (fields[0] == ExportKindHistory) {
    // The local result is the one the window showed.
    source.Entries.push_back(
        ImportedEntry(WithoutFormulaGuard(std::move(fields[1])), WithoutFormulaGuard(fields[3])));
  } else if (fields[0] == ExportKindVariable) {
    // The full-stop column reads the same under every locale.
    source.Variables.emplace_back(WithoutFormulaGuard(std::move(fields[1])), fields[2]);
  } else {
    fail();
  }
}

// RFC 4180 records: fields divided by commas, a quoted field may hold commas,
// doubled quotes and line breaks; records end at CR LF, LF or CR.
class CsvReader {
 public:
  CsvReader(std::string_view text, const TImportFileName& file) : text_(text), name_(file) {}

  void Parse(TImportSource& source) {
    std::vector<std::string> fields;
    Next(fields);  // the header row, checked by the caller
    while (Next(fields)) {
      if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line an editor added
      AddTableRow(source, fields, [this] { Fail(); });
    }
  }

 private:
  bool Next(std::vector<std::string>& fields) {
    fields.clear();
    if (pos_ >= text_.size()) return false;
    ++record_;
    for (;;) {
      std::string field;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size()) Fail();  // the quote never closes
          const char c = text_[pos_++];
          if (c != '"') {
            field += c;
          } else if (pos_ < text_.size() && text_[pos_] == '"') {
            field += '"';
            ++pos_;
          } else {
            break;
          }
        }
        if (pos_ < text_.size() &&
            std::string_view(",\r\n").find(text_[pos_]) == std::string_view::npos)
          Fail();
      } else {
        size_t end = text_.find_first_of(",\r\n\"", pos_);
        if (end == std::string_view::npos) end = text_.size();
        if (end < text_.size() && text_[end] == '"') Fail();
        field.assign(text_.substr(pos_, end - pos_));
        pos_ = end;
      }
      fields.push_back(std::move(field));
      if (pos_ >= text_.size()) return true;
      const char c = text_[pos_++];
      if (c == ',') continue;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      return true;
    }
  }

  [[noreturn]] void Fail() { ThrowDamaged(name_, record_); }

  std::string_view text_;
  const TImportFileName& name_;
  size_t pos_ = 0;
  size_t record_ = 0;  // the row read last, from 1
};

// The HTML export's table back: the rows after its header row, each of four
// cells; blanks between the tags are forgiven (an editor may indent them).
class HtmlReader {
 public:
  HtmlReader(std::string_view text, size_t start, const TImportFileName& file)
      : text_(text), pos_(start), name_(file) {}

  void Parse(TImportSource& source) {
    Expect("</thead>");
    Expect("<tbody>");
    std::vector<std::string> fields;
    while (Take("<tr>")) {
      fields.clear();
      while (Take("<td>")) fields.push_back(Cell());
      Expect("</tr>");
      AddTableRow(source, fields, [this] { Fail(); });
    }
    Expect("</tbody>");
    Expect("</table>");
  }

 private:
  bool Take(std::string_view tag) {
    while (pos_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    if (!text_.substr(pos_).starts_with(tag)) return false;
    pos_ += tag.size();
    return true;
  }
  void Expect(std::string_view tag) {
    if (!Take(tag)) Fail();
  }

  // The text up to "</td>" with the export's five entities undone; a bare
  // "<" means the table is not ours.
  std::string Cell() {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    const size_t end = text_.find("</td>", pos_);
    if (end == std::string_view::npos) Fail();
    std::string cell;
    while (pos_ < end) {
      if (text_[pos_] == '<') Fail();
      bool replaced = false;
      if (text_[pos_] == '&')
        for (const auto& [entity, c] : kEntities)
          if (text_.substr(pos_).starts_with(entity)) {
            cell += c;
            pos_ += entity.size();
            replaced = true;
            break;
          }
      if (!replaced) cell += text_[pos_++];
    }
    pos_ = end + std::string_view("</td>").size();
    return cell;
  }

  [[noreturn]] void Fail() {
    ThrowDamaged(
        name_,
        size_t(std::count(text_.begin(), text_.begin() + std::min(pos_, text_.size()), '\n')) + 1);
  }

  std::string_view text_;
  size_t pos_;
  const TImportFileName& name_;
};

// Where the HTML export's header row ends, or npos when the text is no page
// holding our table.
size_t HtmlTableStart(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '<') return std::string_view::npos;
  const std::string header = HtmlHeader();
  const size_t at = text.find(header);
  return at == std::string_view::npos ? at : at + header.size();
}

[[noreturn]] void ThrowTooLarge(const TImportFileName& file) {
  throw EImportError(file.Text("ImportTooLarge", std::to_string(MaxImportFileSize >> 20)));
}

// Commands a file could use to harm: they write files or remove variables.
bool IsGuardedWord(std::string_view command) {
  return command == "$export" || command == "$save" || command == "$clearvar" ||
         command == "$clearallvars";
}

// Stands in for the window while lines are only tried.
class ScratchHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void Minimize() override {}
  void Close() override {}
};

}  // namespace

TImportSource ParseImportText(std::string_view bytes, const std::string& name,
                              const TMessageTable& table) {
  const TImportFileName file{name, table};
  if (bytes.size() > MaxImportFileSize) ThrowTooLarge(file);
  const std::string text = DecodeImportText(bytes, file);
  const std::vector<std::string_view> lines = SplitLines(text);

  // Their structure decides; an entry pasted into the list may hold any character.
  TImportSource source;
  if (!lines.empty() && lines[0] == kHistoryHeading) {
    source.Format = TImportFormat::Export;
    source.IsExportFile = true;
    ExportReader(lines, file).Parse(source);
    return source;
  }
  if (!lines.empty() && lines[0] == CsvHeader()) {
    source.Format = TImportFormat::Csv;
    source.IsExportFile = true;
    CsvReader(text, file).Parse(source);
    return source;
  }
  if (const size_t table = HtmlTableStart(text); table != std::string_view::npos) {
    source.Format = TImportFormat::Html;
    source.IsExportFile = true;
    HtmlReader(text, table, file).Parse(source);
    return source;
  }
  if (IsBinary(bytes)) throw EImportError(file.Text("ImportNotText"));
  for (size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty()) source.Lines.emplace_back(i + 1, std::string(lines[i]));
  return source;
}

TImportSource ReadImportFile(const std::string& fileName, const TMessageTable& table) {
  // The size first, so that a huge file is not read into memory at all.
  struct stat st;
  if (stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) > MaxImportFileSize)
    ThrowTooLarge({fileName, table});
  std::string bytes;
  if (fileName.empty() || ReadWholeFile(fileName, bytes) != ReadResult::Ok)
    throw EFOpenError(fileName);
  return ParseImportText(bytes, fileName, table);
}

bool IsGuardedCommand(std::string_view line) {
  return IsGuardedWord(CommandWord(line));
}

std::vector<size_t> GuardedLines(const TImportSource& source) {
  std::vector<size_t> guarded;
  for (size_t i = 0; i < source.Lines.size(); ++i)
    if (IsGuardedCommand(source.Lines[i].second)) guarded.push_back(i);
  return guarded;
}

size_t ImportEntryCount(const TImportSource& source) {
  return source.IsExportFile ? source.Entries.size() : source.Lines.size();
}

TErrorEstimate EstimateLineErrors(const TImportSource& source, const TCalculator& calc,
                                  size_t lines) {
  TErrorEstimate estimate;
  if (source.IsExportFile) return estimate;
  ScratchHost host;
  TCalculator scratch(host);
  scratch.Regional = calc.Regional;
  scratch.SetExtendedFunctions(calc.ExtendedFunctions());
  scratch.SetAngleInDegrees(calc.AngleInDegrees());
  for (const auto& var : calc.pParser.VariableTable().Entries())
    scratch.pParser.DefineVariable(var.name, *var.value);
  // RANDOM and RND here must not change what the import itself calculates.
  const uint32_t seed = RandomSeed;
  for (size_t i = 0; i < source.Lines.size() && estimate.Lines < lines; ++i) {
    const std::string& line = source.Lines[i].second;
    const std::string command = CommandWord(line);
    ++estimate.Lines;
    if (command == "$close" || Utf8Length(line) > MaxEntryLength) {
      ++estimate.Errors;
      continue;
    }
    if (command == "$export" || command == "$save") continue;
    try {
      const std::optional<TEntryParts> parts = scratch.Calculate(line);
      if (parts && parts->IsError) ++estimate.Errors;
    } catch (const std::exception&) {
      ++estimate.Errors;
    }
  }
  RandomSeed = seed;
  return estimate;
}

bool TImportResult::HasErrors() const {
  return LineErrors > 0 || !Messages.empty();
}

// ---------------------------------------------------------------- applying

TImportRun::TImportRun(const TImportSource& source, TCalculator& calc, TImportMode mode,
                       const TImportOptions& options,
                       std::function<void(const TImportLine&)> onLine)
    : source_(source), calc_(calc), mode_(mode), options_(options), onLine_(std::move(onLine)) {
  total_ = source.IsExportFile ? 1 : std::min(source.Lines.size(), options.MaxEntries);
  result_.LeftOut =
      ImportEntryCount(source) - std::min(ImportEntryCount(source), options.MaxEntries);
}

void TImportRun::AddEntry(std::string entry) {
  pending_.push_back(std::move(entry));
}

void TImportRun::Flush() {
  if (pending_.empty()) return;
  std::reverse(pending_.begin(), pending_.end());
  calc_.History.InsertBlock(0, std::move(pending_));
  pending_.clear();
}

bool TImportRun::Step(size_t maxLines) {
  if (done_ >= total_) return true;
  if (source_.IsExportFile) {
    ApplyExport();
    done_ = total_;
    return true;
  }
  const size_t end = std::min(total_, done_ + maxLines);
  for (; done_ < end; ++done_) {
    const auto& [number, line] = source_.Lines[done_];
    TImportLine outcome;
    outcome.LineNumber = number;
    const std::string command = CommandWord(line);
    ++result_.LinesCalculated;
    if (!options_.RunGuardedCommands && IsGuardedWord(command)) {
      ++result_.LinesSkipped;
      result_.Messages.push_back(WindowText(calc_.MessageTable, "ImportNotRun",
                                            {std::to_string(number), BlankLineBreaks(line)}));
      continue;
    }
    std::optional<TEntryParts> parts;
    if (Utf8Length(line) > MaxEntryLength) {
      outcome.Output = "ERROR: " + WindowText(calc_.MessageTable, "ImportTooLong",
                                              {std::to_string(MaxEntryLength)});
      outcome.IsError = true;
    } else if (command == "$close") {
      parts = TEntryParts{BlankLineBreaks(line),
                          "ERROR: " + WindowText(calc_.MessageTable, "ImportClose"), true};
    } else {
      // The commands that read the history see the lines before them.
      if (command == "$export" || command == "$save") Flush();
      try {
        parts = calc_.Calculate(line);
      } catch (const std::exception& e) {
        // Where the window shows its error box and adds no entry.
        outcome.Output = std::string("ERROR: ") + e.what();
        outcome.IsError = true;
      }
    }
    if (parts) {
      AddEntry(MakeEntry(*parts));
      outcome.Output = parts->Result;
      outcome.IsError = parts->IsError;
      outcome.EntryAdded = true;
      ++result_.EntriesAdded;
    }
    if (outcome.IsError) ++result_.LineErrors;
    // The history shows the other errors; these would pass unseen.
    if (outcome.IsError && !outcome.EntryAdded)
      result_.Messages.push_back(WindowText(
          calc_.MessageTable, "ImportLine",
          {std::to_string(number), outcome.Output.substr(std::string_view("ERROR: ").size())}));
    if (onLine_) onLine_(outcome);
  }
  return done_ >= total_;
}

void TImportRun::ApplyExport() {
  THistory& history = calc_.History;
  if (mode_ == TImportMode::Replace) {
    history.Clear();
    for (const TVar& var : calc_.Vars) calc_.pParser.RemoveVariable(var.VarName);
    calc_.Vars.clear();
  }
  const size_t count = std::min(source_.Entries.size(), options_.MaxEntries);
  if (count > 0)
    history.InsertBlock(0,
                        std::vector<std::string>(source_.Entries.begin(),
                                                 source_.Entries.begin() + std::ptrdiff_t(count)));
  result_.EntriesAdded = count;
  for (const auto& [name, text] : source_.Variables) {
    long double value;
    if (!TryParseImportedNumber(text, calc_.Regional.DecimalSeparator, value)) {
      result_.Messages.push_back(
          WindowText(calc_.MessageTable, "ImportVariableSkipped",
                     {name, WindowText(calc_.MessageTable, "ImportNotANumber", {text})}));
      continue;
    }
    try {
      calc_.SetVariable(name, value);
      ++result_.VariablesSet;
    } catch (const Exception& e) {
      result_.Messages.push_back(
          WindowText(calc_.MessageTable, "ImportVariableSkipped", {name, e.Message()}));
    }
  }
}

TImportResult ApplyImport(const TImportSource& source, TCalculator& calc, TImportMode mode,
                          const std::function<void(const TImportLine&)>& onLine,
                          const TImportOptions& options) {
  TImportRun run(source, calc, mode, options, onLine);
  run.Step(SIZE_MAX);
  run.Flush();
  return run.Result();
}

TImportResult ImportFile(const std::string& fileName, TCalculator& calc, TImportMode mode,
                         const std::function<void(const TImportLine&)>& onLine) {
  return ApplyImport(ReadImportFile(fileName, calc.MessageTable), calc, mode, onLine);
}

TCalculatorSnapshot::TCalculatorSnapshot(const TCalculator& calc)
    : entries_(calc.History.Entries()), vars_(calc.Vars) {
  for (const auto& var : calc.pParser.VariableTable().Entries())
    engine_.emplace_back(var.name, *var.value);
}

void TCalculatorSnapshot::Restore(TCalculator& calc) const {
  std::vector<std::string> added;
  for (const auto& var : calc.pParser.VariableTable().Entries())
    if (std::none_of(engine_.begin(), engine_.end(),
                     [&](const auto& held) { return held.first == var.name; }))
      added.push_back(var.name);
  for (const std::string& name : added) calc.pParser.RemoveVariable(name);
  for (const auto& [name, value] : engine_) calc.pParser.DefineVariable(name, value);
  calc.Vars = vars_;
  calc.History.Clear();
  calc.History.InsertBlock(0, entries_);
}

std::string ImportReport(const TImportResult& result, size_t maxLines) {
  return ImportReport(result, TMessageTable(), maxLines);
}

std::string ImportReport(const TImportResult& result, const TMessageTable& table, size_t maxLines) {
  if (result.Messages.empty()) return {};
  std::string text = WindowText(table, "ImportLeftOut");
  const size_t shown = std::min(maxLines, result.Messages.size());
  for (size_t i = 0; i < shown; ++i) text += "\n" + result.Messages[i];
  if (shown < result.Messages.size())
    text +=
        "\n" + WindowText(table, "ImportMore", {std::to_string(result.Messages.size() - shown)});
  return text;
}

void SetImportMessages(TMessageTable& table) {
  for (const auto& [key, text] : ImportMessages) table.SetMessageText(key, text);
}

std::string ImportMessage(const TMessageTable& table, std::string_view key,
                          const std::vector<std::string>& args) {
  return WindowText(table, key, args);
}
