// The window-free calculator: one object owns the parser, the variable array
// and the message table, and runs the calculate road and the commands. The
// window and kvcalc-eval each own one and implement its Host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "DateTimeFormat.h"
#include "History.h"
#include "HistoryEntry.h"
#include "Host.h"
#include "MessageTable.h"
#include "Parser10.h"
#include "UserVariables.h"
#include "WindowState.h"

// The user's regional settings, as plain values from the program's edge.
struct TRegionalSettings {
  char DecimalSeparator = '.';
  std::string ShortDateFormat = "yyyy-MM-dd";  // patterns of FormatDateTime
  std::string LongTimeFormat = "HH:mm:ss";
};

class TCalculator {
 public:
  // Sets the default messages and compiles "0", as the window's creation does.
  explicit TCalculator(Host& host);
  TCalculator(const TCalculator&) = delete;
  TCalculator& operator=(const TCalculator&) = delete;

  TParser pParser;
  TVarArray Vars;
  // The entries the calculations made, newest first; the caller inserts them.
  THistory History;
  // Where $save writes, and the window state it writes; $save writes nothing
  // while either is empty (kvcalc-eval has no window to save).
  std::string SettingsFile;
  std::function<TWindowState()> WindowState;
  TMessageTable MessageTable;
  TRegionalSettings Regional;
  std::function<TClockValue()> Clock = CurrentClockValue;

  // The calculate action for an edit text: nothing for an empty text; a
  // command for a text beginning with "$"; otherwise the expression road,
  // whose engine errors become "ERROR: " + message text. Errors outside that
  // mapping (EDivByZero, EInvalidOp, EOverflow, a command's file errors) escape.
  std::optional<TEntryParts> Calculate(const std::string& editText);

  // A "$" line: the entry parts; errors of the routines it calls escape.
  TEntryParts ExecuteCommand(const std::string& line);

  // Adds or changes a variable: the engine first (which may refuse the name
  // with EBadName; Vars is then left alone), then Vars with the name as given.
  void SetVariable(const std::string& name, long double value);

  // Gives Vars[index] a new value, as the variables dialog edits it: EOverflow
  // for a value the engine cannot store (beyond double, or NaN), then the
  // engine, then Vars, so that the two never disagree. std::out_of_range for
  // an index past Vars; nothing changes on any error.
  void ChangeVarValue(size_t index, long double value);

  // Drops the Vars entries the engine no longer holds.
  void PurgeVars();

  // The engine's extended functions and degree mode (both off by default);
  // each calculation compiles afresh, so a change holds from the next one on.
  bool ExtendedFunctions() const { return pParser.ExtendedFunctions(); }
  void SetExtendedFunctions(bool on) { pParser.SetExtendedFunctions(on); }
  bool AngleInDegrees() const { return pParser.AngleInDegrees(); }
  void SetAngleInDegrees(bool on) { pParser.SetAngleInDegrees(on); }

 private:
  std::string DefineCommand(const std::string& argument);
  Host& host_;
};

// The expression road's text: blanks (char 32) removed, EntrySeparator turned
// into "_", commas told apart. With a ";" in the text every "," is a decimal
// comma and every ";" an argument separator. Otherwise a comma is an argument
// separator only when it is the single comma directly inside the brackets of
// a call of a function twoArgFunctions names (the engine's own table, so the
// rule follows the engine); every other comma is a decimal comma and becomes
// a full stop.
std::string PrepareExpression(const std::string& text, const NameTable<TRoutine>& twoArgFunctions);

// A command line's word before the first blank, and the rest from the first
// non-blank behind it on ("" without a blank).
std::pair<std::string, std::string> SplitAtBlank(const std::string& s);
// The settings selector of a $save argument; 0 writes nothing.
int SaveSelector(const std::string& argument);

// CR, LF and TAB turned into blanks: both roads start with this, so no entry
// ever holds a line break or a tab.
std::string BlankLineBreaks(std::string text);
