#include "Calculator.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <vector>

#include "NumberFormat.h"

TCalculator::TCalculator(Host& host) : host_(host) {
  SetDefaultMessages(MessageTable);
  pParser.SetExpression("0");
}

void TCalculator::SetVariable(const std::string& name, long double value) {
  pParser.DefineVariable(name, value);
  TVar& var = Vars[FindOrAddVar(Vars, name)];
  var.VarName = name;
  var.VarValue = value;
}

void TCalculator::ChangeVarValue(size_t index, long double value) {
  TVar& var = Vars.at(index);
  if (!(std::fabs(static_cast<double>(value)) <= DBL_MAX)) throw EOverflow();
  pParser.DefineVariable(var.VarName, value);
  var.VarValue = value;
}

void TCalculator::PurgeVars() {
  ::PurgeVars(Vars, pParser);
}

std::string BlankLineBreaks(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return text;
}

std::optional<TEntryParts> TCalculator::Calculate(const std::string& editText) {
  if (editText.empty()) return std::nullopt;
  // Pasted lines (entries copied from the list, say) must not put a line
  // break or a tab into an entry: the clipboard, the export and the settings
  // file all take an entry for one line.
  const std::string line = BlankLineBreaks(editText);
  if (line[0] == '$') return ExecuteCommand(line);

  TEntryParts parts;
  parts.Expression = PrepareExpression(line, pParser.TwoArgFunctions());
  const char* key;
  // The seven engine errors stand side by side, so each is caught before their base.
  try {
    pParser.SetExpression(parts.Expression);
    parts.Result = FormatNumber(pParser.Value(), Regional.DecimalSeparator);
    return parts;
  } catch (const EZeroDivide&) {
    key = "EZeroDiv";
  } catch (const EExpressionTooComplex&) {
    key = "EComplex";
  } catch (const ETooManyNestings&) {
    key = "ENest";
  } catch (const EMissMatchingBracket&) {
    key = "EBracket";
  } catch (const ESyntaxError&) {
    key = "ESyntax";
  } catch (const EMathParserError&) {
    key = "EParse";
  }
  const std::string text = MessageTable.GetMessageText(key);
  parts.Result = text.empty() ? MessageTable.GetMessageText("EUnknown") : "ERROR: " + text;
  parts.IsError = true;
  return parts;
}

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the bracket at open starts a call of a two-argument function. The
// name is the run of name characters before it, from behind its last DIV or
// MOD: those keywords stand glued to their operands (7DIVMAX(1,2)), and no
// variable name may contain them.
bool OpensTwoArgCall(const std::string& s, size_t open,
                     const NameTable<TRoutine>& twoArgFunctions) {
  size_t start = open;
  while (start > 0 && IsNameChar(s[start - 1])) --start;
  std::string name = UpperCase(std::string_view(s).substr(start, open - start));
  const size_t div = name.rfind("DIV"), mod = name.rfind("MOD");
  size_t cut = std::string::npos;
  if (div != std::string::npos) cut = div;
  if (mod != std::string::npos && (cut == std::string::npos || mod > cut)) cut = mod;
  if (cut != std::string::npos) name.erase(0, cut + 3);
  return twoArgFunctions.Find(name) != nullptr;
}

std::string ConvertCommas(std::string s, const NameTable<TRoutine>& twoArgFunctions) {
  if (s.find(';') != std::string::npos) {
    for (char& c : s) {
      if (c == ',')
        c = '.';
      else if (c == ';')
        c = ',';
    }
    return s;
  }
  // Every comma becomes a full stop; a call's single comma is put back when its bracket closes.
  struct Level {
    bool twoArgCall;
    size_t commas;
    size_t firstComma;
  };
  std::vector<Level> levels{{false, 0, 0}};
  auto close = [&] {
    const Level& level = levels.back();
    if (level.twoArgCall && level.commas == 1) s[level.firstComma] = ',';
    levels.pop_back();
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      levels.push_back({OpensTwoArgCall(s, i, twoArgFunctions), 0, 0});
    } else if (s[i] == ')') {
      if (levels.size() > 1) close();
    } else if (s[i] == ',') {
      Level& level = levels.back();
      if (level.commas++ == 0) level.firstComma = i;
      s[i] = '.';
    }
  }
  while (levels.size() > 1) close();  // unclosed brackets: the engine reports them
  return s;
}

}  // namespace

std::string PrepareExpression(const std::string& text, const NameTable<TRoutine>& twoArgFunctions) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (std::string_view(text).substr(i).starts_with(EntrySeparator)) {
      s += '_';
      i += EntrySeparator.size() - 1;
      continue;
    }
    s += text[i];
  }
  return ConvertCommas(std::move(s), twoArgFunctions);
}
