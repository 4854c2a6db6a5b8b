/*
 * Works out the status-line preview for the edit line without touching the calculator. Preview
 * sends "$" lines to PreviewCommand, skips over-long text, and passes the rest to
 * PreviewExpression. PreviewExpression first calls SyncParser so the private parser has the
 * calculator's options and variable values, then compiles the prepared text and turns each engine
 * exception into a message key. For a syntax error, SyntaxError scans the raw line with NamesIn to
 * point at the culprit. Texts come from the calculator's message table through PreviewMessage,
 * which falls back to the PreviewMessages defaults.
 */
#include "Preview.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "Calculator.h"
#include "Cp1252.h"
#include "MessageTable.h"
#include "NumberFormat.h"

namespace {

// ASCII only, with the underscore counted as a letter, so no byte of a multi-byte UTF-8 character
// is ever a name character.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
  return IsLetter(c) || IsDigit(c);
}

// The characters an expression may hold at all.
bool IsExpressionChar(char c) {
  return IsNameChar(c) ||
         (c != '\0' && std::string_view(".,;+-*/^() ").find(c) != std::string_view::npos);
}

// The bytes of the UTF-8 character that starts at text[i].
size_t CharLength(const std::string& text, size_t i) {
  // Counts the continuation bytes (10xxxxxx) that follow text[i]: "ä" stored as C3 A4 gives 2, an
  // ASCII character gives 1.
  size_t n = 1;
  while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The 1-based character position of a byte offset, as the user counts.
size_t CharPosition(const std::string& text, size_t offset) {
  // Counts the bytes before offset that start a character: in "äX", offset 2 passes C3 and A4,
  // counts only C3, and gives position 2.
  size_t chars = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return chars + 1;
}

// The extended function names: the tables of a parser with them on.
const TParser& ExtendedTables() {
  // Built on the first call only and then shared; it serves only to look up names in the extended
  // function tables.
  static const TParser* const parser = [] {
    auto* p = new TParser;  // never freed: lives as long as the program
    p->SetExtendedFunctions(true);
    return p;
  }();
  return *parser;
}

// A name the text uses: its byte range in the edit text and whether a
// bracket follows it (a call).
struct UsedName {
  size_t start, length;
  std::string upper;
  bool call;
};

// The names of a text, blanks skipped as the calculation drops them. DIV and
// MOD stand glued to their operands (7DIVX), so they split a run of name
// characters; a run that follows a digit or a point belongs to a literal
// (1E5, 2.5E3) and is no name.
std::vector<UsedName> NamesIn(const std::string& line) {
  std::vector<UsedName> names;
  auto nextNonBlank = [&](size_t i) {
    while (i < line.size() && line[i] == ' ') ++i;
    return i;
  };
  // The last non-blank character passed, '\0' at the start so a name may open the line.
  char before = '\0';
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    // In "1E5" the E follows the digit 1 and the 5 follows the E, so the whole literal is passed
    // over one byte at a time and yields no name.
    if (!IsNameChar(line[i]) || IsDigit(line[i]) || IsNameChar(before) || before == '.') {
      before = line[i++];
      continue;
    }
    // A run of name characters, possibly interrupted by blanks.
    std::vector<size_t> at;
    size_t j = i;
    // Blanks inside the run are stepped over but not recorded, so "S IN" gives the run "SIN" with
    // byte positions 0, 2 and 3.
    while (j < line.size() && (IsNameChar(line[j]) || line[j] == ' ')) {
      if (line[j] != ' ') at.push_back(j);
      ++j;
    }
    std::string run;
    for (size_t k : at) run += UpCase(line[k]);
    // The bracket marks a call only for the run's last segment; a name that ends before DIV or MOD
    // is never a call.
    const bool bracket = nextNonBlank(j) < line.size() && line[nextNonBlank(j)] == '(';
    size_t segment = 0;
    // Running k up to run.size() closes the last segment. For "XDIVY": at k=1, DIV closes "X"; k
    // then jumps past the keyword and the segment restarts at 4; at k=5 the end closes "Y".
    for (size_t k = 0; k <= run.size(); ++k) {
      const bool keyword =
          k + 3 <= run.size() && (run.compare(k, 3, "DIV") == 0 || run.compare(k, 3, "MOD") == 0);
      if (!keyword && k < run.size()) continue;
      // A segment that starts with a digit, such as the 2 in "XDIV2", is a literal and is not
      // recorded.
      if (k > segment && !IsDigit(run[segment])) {
        const size_t start = at[segment], end = at[k - 1] + 1;
        names.push_back(
            {start, end - start, run.substr(segment, k - segment), k == run.size() && bracket});
      }
      if (keyword) {
        k += 2;
        segment = k + 1;
      }
    }
    // The next character is judged against the run's last non-blank character, not against a blank
    // after it.
    before = line[at.back()];
    i = j;
  }
  return names;
}

// E followed by digits only reads as a literal (E5 is 1E5), never as a name.
bool IsExponentLiteral(const std::string& upper) {
  // "E5" is true; "E" alone and "EX" are false.
  return upper.size() > 1 && upper[0] == 'E' &&
         std::all_of(upper.begin() + 1, upper.end(), [](char c) { return IsDigit(c); });
}

}  // namespace

TPreviewer::TPreviewer(const TCalculator& calc) : calc_(calc) {}

std::string TPreviewer::Message(std::string_view key, const std::vector<std::string>& args) const {
  return PreviewMessage(calc_.MessageTable, key, args);
}

// Options are copied on every call. Variables are compared in order by name and by the
// calculator's slot address, so a variable removed and defined again at a new slot counts as a
// change and rebuilds the mirror. mirrored_ makes the first call always rebuild.
void TPreviewer::SyncParser() {
  const TParser& source = calc_.pParser;
  parser_.SetPascalNumberformat(source.PascalNumberformat());
  parser_.SetDecimalSeparator(source.DecimalSeparator());
  parser_.SetExtendedFunctions(source.ExtendedFunctions());
  parser_.SetAngleInDegrees(source.AngleInDegrees());
  const auto& entries = source.VariableTable().Entries();
  bool same = mirrored_ && entries.size() == mirrors_.size();
  for (size_t i = 0; same && i < entries.size(); ++i)
    same = entries[i].value == mirrors_[i].from && entries[i].name == mirrors_[i].name;
  if (same) {
    for (const Mirror& m : mirrors_) *m.to = *m.from;
    return;
  }
  // A variable came or went: the names a text may use changed.
  parser_.RemoveAllVariables();
  mirrors_.clear();
  for (const auto& entry : entries) {
    ValueSlot* slot = parser_.DefineVariable(entry.name, 0);
    *slot = *entry.value;
    mirrors_.push_back({entry.name, entry.value, slot});
  }
  mirrored_ = true;
}

bool TPreviewer::UsesRandom() const {
  // Either routine may be missing from the current table; a null pointer then matches no
  // operation.
  const TRoutine* rnd = parser_.OneArgFunctions().Find("RND");
  const TRoutine* random = parser_.OneArgFunctions().Find("RANDOM");
  for (const OperationRecord* r = parser_.OperationList(); r; r = r->Next)
    if (r->Kind == kFunction1 && ((rnd && r->Routine == *rnd) || (random && r->Routine == *random)))
      return true;
  return false;
}

TPreview TPreviewer::Preview(const std::string& editText) {
  if (editText.empty()) return {};
  const std::string line = BlankLineBreaks(editText);
  // Command lines are previewed at any length; only expressions are limited to kPreviewMaxLength.
  if (line[0] == '$') return PreviewCommand(line);
  if (line.size() > kPreviewMaxLength)
    return {TPreviewKind::Skipped, Message("PreviewSkipped"), 0, 0};
  return PreviewExpression(line);
}

TPreview TPreviewer::PreviewExpression(const std::string& line) {
  SyncParser();
  auto error = [&](std::string_view key) {
    std::string text = calc_.MessageTable.GetMessageText(key);
    // A key with no text in the table falls back to the generic unknown-error text.
    if (text.empty()) text = calc_.MessageTable.GetMessageText("EUnknown");
    return TPreview{TPreviewKind::Error, text, 0, 0};
  };

  // Uses the mirror parser's two-argument table, which SyncParser has just switched to the
  // calculator's function set.
  const std::string prepared = PrepareExpression(line, parser_.TwoArgFunctions());
  // The seven engine errors stand side by side, so each is caught before their base.
  try {
    parser_.SetExpression(prepared);
  } catch (const EExpressionTooComplex&) {
    return error("EComplex");
  } catch (const ETooManyNestings&) {
    return error("ENest");
  } catch (const EMissMatchingBracket&) {
    // Scans the user's line, not the prepared text, so the offsets mark the edit text. The first
    // ")" that closes more than was opened is marked as the error. Otherwise the depth left over
    // counts the open brackets: "(1+(2" gives 2 and "2 Klammern offen".
    long long depth = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      depth += (line[i] == '(') - (line[i] == ')');
      if (depth < 0) {
        TPreview p = error("EBracket");
        p.ErrorStart = i;
        p.ErrorLength = 1;
        return p;
      }
    }
    const std::string open = std::to_string(depth);
    return {TPreviewKind::Hint,
            depth == 1 ? Message("PreviewOpenBracket") : Message("PreviewOpenBrackets", {open}), 0,
            0};
  } catch (const ESyntaxError&) {
    return SyntaxError(line, error("ESyntax"));
  } catch (const EMathParserError&) {
    return error("EParse");
  } catch (const Exception& e) {
    // A literal beyond the double range: Enter shows this in the error box.
    return {TPreviewKind::Error, e.Message(), 0, 0};
  }

  // Checked before Evaluate, so the preview never draws a value and the random sequence stays as
  // it was.
  if (UsesRandom()) return {TPreviewKind::Random, Message("PreviewRandom"), 0, 0};
  const Evaluation e = parser_.Evaluate();
  if (e.Ok())
    return {TPreviewKind::Value, "= " + FormatNumber(e.Value, calc_.Regional.DecimalSeparator), 0,
            0};
  // Division by zero takes the table's text; any other evaluation error shows the engine's own
  // message.
  if (e.Error == kZeroDivide) return error("EZeroDiv");
  return {TPreviewKind::Error, e.Message(), 0, 0};
}

TPreview TPreviewer::SyntaxError(const std::string& line, TPreview syntax) const {
  const TParser& extended = ExtendedTables();
  std::optional<UsedName> unknown;
  // A call known only with extended functions on returns a hint at once. A name that is neither a
  // known function, PI, an exponent literal nor a variable is remembered, but only the first one.
  for (const UsedName& name : NamesIn(line)) {
    if (name.call) {
      if (parser_.OneArgFunctions().Find(name.upper) || parser_.TwoArgFunctions().Find(name.upper))
        continue;
      if (extended.OneArgFunctions().Find(name.upper) ||
          extended.TwoArgFunctions().Find(name.upper))
        return {TPreviewKind::Hint, Message("PreviewExtended", {name.upper}), name.start,
                name.length};
    } else if (name.upper == "PI" || IsExponentLiteral(name.upper) ||
               parser_.HasVariable(name.upper)) {
      continue;
    }
    if (!unknown) unknown = name;
  }
  // The first character no expression may hold, or the first unknown name.
  size_t start = line.size(), length = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (!IsExpressionChar(line[i])) {
      start = i;
      length = CharLength(line, i);
      break;
    }
  // The earlier of the unknown name and the first forbidden character is marked. For "X+FOO" with
  // FOO undefined, FOO starts at byte 2, and the text ends with "an Stelle 3".
  if (unknown && unknown->start < start) start = unknown->start, length = unknown->length;
  // Neither was found: the plain syntax message with nothing marked.
  if (length == 0) return syntax;
  syntax.Text = Message("PreviewAt", {syntax.Text, std::to_string(CharPosition(line, start))});
  syntax.ErrorStart = start;
  syntax.ErrorLength = length;
  return syntax;
}

TPreview TPreviewer::PreviewCommand(const std::string& line) const {
  auto command = [](std::string text) {
    return TPreview{TPreviewKind::Command, std::move(text), 0, 0};
  };
  // The reserved separator is refused before the command word is even read.
  if (line.find(EntrySeparator) != std::string::npos)
    return {TPreviewKind::Error, "Error: You used a reserved character!", 0, 0};
  const auto [word, argument] = SplitAtBlank(line);
  // FoldText makes the command word match whatever case the user typed.
  const std::string name = FoldText(word);
  if (name == "$close") return command(Message("PreviewClose"));
  if (name == "$minimize") return command(Message("PreviewMinimize"));
  if (name == "$title") return command(Message("PreviewTitle", {argument}));
  if (name == "$clearvar") return command(Message("PreviewClearVar", {argument}));
  if (name == "$clearallvars") return command(Message("PreviewClearAllVars"));
  if (name == "$export") return command(Message("PreviewExport", {argument}));
  if (name == "$date") return command(Message("PreviewDate"));
  if (name == "$time") return command(Message("PreviewTime"));
  if (name == "$save")
    return command(SaveSelector(argument) ? Message("PreviewSave", {argument})
                                          : Message("PreviewSaveNothing"));
  if (name == "$def") {
    // What the command would answer, checked the way it checks, but nothing defined.
    const auto [variable, valueText] = SplitAtBlank(argument);
    if (!IsValidIdent(variable))
      return {TPreviewKind::Error, "ERROR: Unzulässiger Variablenbezeichner!", 0, 0};
    long double value = 0;
    const std::string upper = UpperCase(variable);
    // A new variable whose name contains DIV or MOD is refused; an existing variable with such a
    // name may be redefined. "$def XMOD 1" fails unless XMOD already exists.
    const bool refused =
        !calc_.pParser.HasVariable(variable) &&
        (upper.find("DIV") != std::string::npos || upper.find("MOD") != std::string::npos);
    // The value is read with the regional separator and must fit a double; the negated comparison
    // also refuses NaN.
    if (refused || !TryParseNumber(valueText, calc_.Regional.DecimalSeparator, value) ||
        !(std::fabs(static_cast<double>(value)) <= DBL_MAX))
      return {TPreviewKind::Error, "FEHLER: Speichern der Variable nicht möglich!", 0, 0};
    return command(Message("PreviewDef", {variable}));
  }
  return {TPreviewKind::Error, "Unknown command", 0, 0};
}

std::optional<std::pair<size_t, size_t>> BracketPair(std::string_view text, size_t caret) {
  size_t at;
  // The bracket just before the caret wins over the one just behind it.
  if (caret > 0 && caret <= text.size() && (text[caret - 1] == '(' || text[caret - 1] == ')'))
    at = caret - 1;
  else if (caret < text.size() && (text[caret] == '(' || text[caret] == ')'))
    at = caret;
  else
    return std::nullopt;
  const bool forward = text[at] == '(';
  long long depth = 0;
  // "(" scans forward and ")" backward; depth reaches 0 at the partner. In "(a(b))" with caret 1,
  // depth runs 1, 2, 1, 0 at index 5, giving (0, 5). Reaching either end first gives nothing.
  for (size_t i = at;; forward ? ++i : --i) {
    depth += (text[i] == '(') - (text[i] == ')');
    if (depth == 0) return std::pair{at, i};
    if (forward ? i + 1 >= text.size() : i == 0) return std::nullopt;
  }
}

void SetPreviewMessages(TMessageTable& table) {
  for (const auto& [key, text] : PreviewMessages) table.SetMessageText(key, text);
}

std::string PreviewMessage(const TMessageTable& table, std::string_view key,
                           const std::vector<std::string>& args) {
  std::string text;
  // The table's own text wins, found by a linear search with SameText. Otherwise the German
  // default is used, and a key known to neither gives an empty text before the arguments are
  // filled in.
  const auto held = std::find_if(table.Entries().begin(), table.Entries().end(),
                                 [&](const THashEntry& e) { return SameText(e.Key, key); });
  if (held != table.Entries().end()) {
    text = held->Text;
  } else {
    for (const auto& [k, german] : PreviewMessages)
      if (k == key) text = german;
  }
  return FillArguments(text, args);
}
