// The "$" command interpreter of the calculator.
#include "Calculator.h"
#include "Cp1252.h"
#include "ExportFile.h"
#include "NumberFormat.h"
#include "SettingsFile.h"

// Splits at the first blank only, and the rest skips any further blanks: "$def x  5" gives "$def"
// and "x  5", while "$title   " gives "$title" and "".
std::pair<std::string, std::string> SplitAtBlank(const std::string& s) {
  const size_t blank = s.find(' ');
  if (blank == std::string::npos) return {s, ""};
  const size_t rest = s.find_first_not_of(' ', blank);
  return {s.substr(0, blank), rest == std::string::npos ? "" : s.substr(rest)};
}

namespace {

std::string ReplaceAll(const std::string& s, std::string_view what, std::string_view with) {
  std::string out;
  size_t start = 0;
  // Each search resumes behind the previous match, so matches never overlap, and the text between
  // matches is copied unchanged.
  for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, start)) {
    out.append(s, start, pos - start);
    out += with;
    start = pos + what.size();
  }
  out.append(s, start);
  return out;
}

}  // namespace

// An unknown word gives 0, which makes $save write nothing while the command still reports "Done".
int SaveSelector(const std::string& argument) {
  using enum SaveOption;
  const std::string what = FoldText(argument);
  if (what == "win") return SaveSelectorOf({WinPos, WinSize});
  if (what == "winpos") return SaveSelectorOf({WinPos});
  if (what == "winsize") return SaveSelectorOf({WinSize});
  if (what == "list") return SaveSelectorOf({List});
  if (what == "vars") return SaveSelectorOf({Vars});
  // All: every part but the edit line.
  if (what == "all") return SaveSelectorOf({WinPos, WinSize, Vars, List});
  return 0;
}

TEntryParts TCalculator::ExecuteCommand(const std::string& rawLine) {
  const std::string line = BlankLineBreaks(rawLine);
  TEntryParts parts;
  // The line is rejected before any command runs if it holds EntrySeparator anywhere, which is
  // found by comparing it with its replaced copy.
  parts.Expression = ReplaceAll(line, EntrySeparator, "_");
  if (parts.Expression != line) {
    parts.Result = "Error: You used a reserved character!";
    parts.IsError = true;
    return parts;
  }

  const auto [word, argument] = SplitAtBlank(line);
  const std::string command = FoldText(word);
  // The result stays "Done" unless $def, $date, $time or an unknown word changes it; only $def
  // sets IsError, so "Unknown command" is not flagged as an error.
  parts.Result = "Done";
  if (command == "$close") {
    host_.Close();
  } else if (command == "$minimize") {
    host_.Minimize();
  } else if (command == "$title") {
    host_.SetTitle(argument);
  } else if (command == "$def") {
    parts.Result = DefineCommand(argument);
    parts.IsError = parts.Result != "Done";
  } else if (command == "$clearvar") {
    pParser.RemoveVariable(argument);
  } else if (command == "$clearallvars") {
    pParser.RemoveAllVariables();
  } else if (command == "$save") {
    const int selector = SaveSelector(argument);
    // Saving needs all three: a non-zero selector, a settings path and a window-state callback.
    if (selector && !SettingsFile.empty() && WindowState)
      SaveSettings(SettingsFile, selector, WindowState(), *this);
  } else if (command == "$export") {
    ExportToFile(argument, History.Entries(), Vars, Regional.DecimalSeparator);
  } else if (command == "$date") {
    parts.Result = FormatDateTime(Regional.ShortDateFormat, Clock());
  } else if (command == "$time") {
    parts.Result = FormatDateTime(Regional.LongTimeFormat, Clock());
  } else {
    parts.Result = "Unknown command";
  }
  return parts;
}

std::string TCalculator::DefineCommand(const std::string& argument) {
  const auto [name, valueText] = SplitAtBlank(argument);
  // The name is checked before the value is converted, so a bad name reports its own message.
  if (!IsValidIdent(name)) return "ERROR: Unzulässiger Variablenbezeichner!";
  // The value is converted, not calculated: 2*3 is no number.
  try {
    SetVariable(name, ParseNumber(valueText, Regional.DecimalSeparator));
  } catch (...) {
    return "FEHLER: Speichern der Variable nicht möglich!";
  }
  return "Done";
}
