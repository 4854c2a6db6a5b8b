// What Enter would give for the edit line, worked out while the user types:
// the value, the reason there is none, or what a command would do, in words.
//
// The previewer compiles with a parser of its own that mirrors the
// calculator's variables and options, and it runs no command: the
// calculator's history, variables, compiled expression and random sequence
// stay exactly as they were.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Parser10.h"

class TCalculator;
class TMessageTable;

enum class TPreviewKind {
  Empty,    // nothing typed: the status line says nothing
  Value,    // "= 42"
  Error,    // the reason Enter would give an error entry or box
  Hint,     // what the user may have meant (an extended function, an open bracket)
  Command,  // what a "$" line would do
  Random,   // RND or RANDOM: a drawn value would move the random sequence
  Skipped,  // too long to compile between two keys
};

struct TPreview {
  TPreviewKind Kind = TPreviewKind::Empty;
  std::string Text;
  // The part of the edit text the engine cannot read, as byte offsets into
  // the text given; Length 0 when there is none to mark.
  size_t ErrorStart = 0;
  size_t ErrorLength = 0;
  bool operator==(const TPreview&) const = default;
};

// Texts up to this length compile well within a key's time even at their
// worst; longer ones are previewed once typing pauses.
inline constexpr size_t kPreviewAtOnceLength = 256;
// The longest text previewed at all: the slowest texts of this length still
// compile within a frame, longer ones could take longer (see make bench).
inline constexpr size_t kPreviewMaxLength = 4096;

class TPreviewer {
 public:
  // calc must outlive the previewer; only read.
  explicit TPreviewer(const TCalculator& calc);
  TPreviewer(const TPreviewer&) = delete;
  TPreviewer& operator=(const TPreviewer&) = delete;

  TPreview Preview(const std::string& editText);

 private:
  TPreview PreviewExpression(const std::string& line);
  TPreview PreviewCommand(const std::string& line) const;
  // A syntax error, with the hint or the position the text gives away.
  TPreview SyntaxError(const std::string& line, TPreview syntax) const;
  // Brings the mirror parser in step with the calculator's; copies values
  // only while the set of variables stays the same.
  void SyncParser();
  bool UsesRandom() const;
  std::string Message(std::string_view key, const std::vector<std::string>& args = {}) const;

  const TCalculator& calc_;
  TParser parser_;
  struct Mirror {
    std::string name;
    const ValueSlot* from;
    ValueSlot* to;
  };
  std::vector<Mirror> mirrors_;
  bool mirrored_ = false;
};

// The bracket at the caret (the one before it, else the one behind it) and
// the one it pairs with, as byte offsets; nothing when there is no bracket
// at the caret or it has no partner.
std::optional<std::pair<size_t, size_t>> BracketPair(std::string_view text, size_t caret);

// The previewer's texts by message key with their German defaults; a
// language package replaces them like the calculator's messages. "%1"
// stands for a name, a number or a position.
inline constexpr std::pair<std::string_view, std::string_view> PreviewMessages[] = {
    {"PreviewRandom", "Zufallszahl"},
    {"PreviewSkipped", "\xE2\x80\xA6"},
    {"PreviewOpenBracket", "1 Klammer offen"},
    {"PreviewOpenBrackets", "%1 Klammern offen"},
    {"PreviewAt", "%1 an Stelle %2"},
    {"PreviewExtended",
     "%1 ist eine erweiterte Funktion: Optionen \xE2\x86\x92 Erweiterte Funktionen"},
    {"PreviewClose", "Befehl: Programm beenden"},
    {"PreviewMinimize", "Befehl: Fenster minimieren"},
    {"PreviewTitle", "Befehl: Fenstertitel \xE2\x80\x9E%1\xE2\x80\x9C setzen"},
    {"PreviewDef", "Befehl: Variable %1 definieren"},
    {"PreviewClearVar", "Befehl: Variable %1 l\xC3\xB6schen"},
    {"PreviewClearAllVars", "Befehl: alle Variablen l\xC3\xB6schen"},
    {"PreviewSave", "Befehl: Einstellungen speichern (%1)"},
    {"PreviewSaveNothing", "Befehl: speichert nichts"},
    {"PreviewExport", "Befehl: Verlauf und Variablen nach \xE2\x80\x9E%1\xE2\x80\x9C exportieren"},
    {"PreviewDate", "Befehl: das Datum"},
    {"PreviewTime", "Befehl: die Uhrzeit"},
    {"AngleRadians", "Bogenma\xC3\x9F"},
    {"AngleDegrees", "Grad"},
    {"FunctionsExtended", "Erweitert"},
};

// Adds the texts above to the table (the window's calculator, before a
// language package is applied).
void SetPreviewMessages(TMessageTable& table);
// The text of key with "%1", "%2" replaced by args; the German default when
// the table lacks the key (a table the window did not fill).
std::string PreviewMessage(const TMessageTable& table, std::string_view key,
                           const std::vector<std::string>& args = {});
