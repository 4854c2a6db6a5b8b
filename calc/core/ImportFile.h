// Importing a file: an export file of ours (text, CSV or HTML) gives back its
// history and variables; any other text file is a list of lines, each
// calculated as if typed into the edit line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Exceptions.h"
#include "History.h"
#include "MessageTable.h"
#include "UserVariables.h"

class TCalculator;

// A file that cannot be imported; nothing was changed.
class EImportError : public Exception {
  using Exception::Exception;
};

// Larger files are refused before they are read: nobody types 16 MiB of lines.
inline constexpr size_t MaxImportFileSize = 16u << 20;

// One import adds at most this many entries unless the user agrees to more:
// a flood of entries buries the user's own ones.
inline constexpr size_t MaxImportEntries = 100000;

// How many lines of a text file are tried before asking whether a file that
// mostly gives errors is meant to be imported.
inline constexpr size_t ImportPreviewLines = 50;

// The result text of a "$close" line in an imported file: ending the program
// halfway through an import would leave it half done.
inline constexpr std::string_view ImportCloseRefused =
    "ERROR: $close wird beim Importieren nicht ausgef\xC3\xBChrt";

// The window's question before an export file is imported, and its answers.
inline constexpr std::string_view ImportQuestion =
    "Verlauf und Variablen durch den Inhalt der Datei ersetzen?\n\n"
    "Ja: Der bisherige Verlauf und die bisherigen Variablen werden ersetzt.\n"
    "Nein: Die Eintr\xC3\xA4ge der Datei kommen oben in den Verlauf, ihre Variablen zu den "
    "bisherigen; gleichnamige erhalten den Wert aus der Datei.";

// The window's open dialog: any file may be either kind.
inline constexpr std::string_view ImportFilter = "Export- oder Textdatei (*)";

enum class TImportMode {
  Replace,  // history emptied; the variables in Vars removed (as $clearvar would)
  Add,      // entries on top of the history; a variable of the same name takes the file's value
};

// The kinds of file the import tells apart.
enum class TImportFormat {
  Text,    // lines calculated as if typed
  Export,  // the text export
  Csv,     // the CSV export: recognised by its header row
  Html,    // the HTML export: recognised by its table's header row
};

// What a file holds, read and checked in full before anything changes.
struct TImportSource {
  TImportFormat Format = TImportFormat::Text;
  // Any export (text, CSV, HTML): history and variables come back.
  bool IsExportFile = false;
  // Export file: the entries (newest first, as the file lists them) and the
  // variables (name, value text) in the file's order.
  std::vector<std::string> Entries;
  std::vector<std::pair<std::string, std::string>> Variables;
  // Any other text file: its lines, with their line numbers (from 1); empty
  // lines are left out.
  std::vector<std::pair<size_t, std::string>> Lines;
};

// Reads fileName. An export file is recognised by its first line (the CSV
// export by its header row, the HTML export by its table's header row) and
// must then have the export's structure throughout. A "¤" in an
// entry's expression field becomes "_", as in a typed expression, so that
// the entry keeps the file's result part. Text in cp1252, or UTF-8 with
// or without a byte-order mark. EFOpenError for a file that cannot be read
// (also a folder or a pipe); EImportError for a file over MaxImportFileSize,
// one that is no text (control bytes) and a damaged export file.
// The messages come from table (German where it lacks them).
TImportSource ReadImportFile(const std::string& fileName,
                             const TMessageTable& table = TMessageTable());

// The same from file content already in memory; name only goes into messages.
TImportSource ParseImportText(std::string_view bytes, const std::string& name,
                              const TMessageTable& table = TMessageTable());

// Whether a line is a command that writes a file or removes variables
// ($export, $save, $clearvar, $clearallvars): a file from someone else must
// not run those unasked.
bool IsGuardedCommand(std::string_view line);
// The indices into source.Lines of such lines, in file order.
std::vector<size_t> GuardedLines(const TImportSource& source);

// The most entries the import of source can add: an export file's entries,
// a text file's lines.
size_t ImportEntryCount(const TImportSource& source);

// How many of the first lines of a text file give an error. They are
// calculated on a scratch calculator with the variables and options of
// calc, so that nothing of calc changes (the random generator included);
// commands that write files are not run and count as fine, "$close"
// counts as an error, as the import refuses it.
struct TErrorEstimate {
  size_t Lines = 0;
  size_t Errors = 0;
  bool MostlyErrors() const { return Errors * 2 > Lines; }
};
TErrorEstimate EstimateLineErrors(const TImportSource& source, const TCalculator& calc,
                                  size_t lines = ImportPreviewLines);

// One calculated line of a text file.
struct TImportLine {
  size_t LineNumber = 0;
  std::string Output;  // the result part, or "ERROR: " and the message of an error
  bool IsError = false;
  bool EntryAdded = false;  // false where the window would show its error box instead
};

struct TImportResult {
  size_t EntriesAdded = 0;
  size_t VariablesSet = 0;
  size_t LinesCalculated = 0;  // text files: the lines that were not empty
  size_t LineErrors = 0;       // of those, the ones with an error (in the history or not)
  size_t LinesSkipped = 0;     // guarded commands not run
  size_t LeftOut = 0;          // lines or entries beyond TImportOptions::MaxEntries
  // What the history does not show: a skipped variable (the engine refuses
  // it or its value is no number), a line whose error added no entry
  // ("Zeile 6: Division durch Null"). For the window to report after the import.
  std::vector<std::string> Messages;
  bool HasErrors() const;
};

struct TImportOptions {
  // False: the lines IsGuardedCommand names are not run, but listed in
  // Messages as skipped.
  bool RunGuardedCommands = true;
  // A text file's lines, or an export file's entries, beyond this many are
  // left out (counted in LeftOut).
  size_t MaxEntries = SIZE_MAX;
};

// Applies source. An export file: with Replace the history is emptied and
// the variables of Vars are removed from the engine and from Vars first;
// then the entries go on top, in the file's order, and each variable is set
// through the calculator (engine first, then Vars), a refused one skipped
// and reported. Mode plays no part for a text file: each line goes through
// TCalculator::Calculate like the edit line's Enter, its entry on top
// (before the next command runs, so that $export sees it), a
// "$close" line refused (entry with ImportCloseRefused); an error the window
// would show in its error box adds no entry and does not stop the lines that
// follow; a line longer than an entry may be (MaxEntryLength characters) is
// refused like a failing line. onLine, if given, hears each calculated line
// in file order.
TImportResult ApplyImport(const TImportSource& source, TCalculator& calc, TImportMode mode,
                          const std::function<void(const TImportLine&)>& onLine = nullptr,
                          const TImportOptions& options = {});

// ApplyImport in steps, so that a window can repaint, show progress and
// hear a cancel or the end of the session between them. source and calc
// must outlive the run.
class TImportRun {
 public:
  TImportRun(const TImportSource& source, TCalculator& calc, TImportMode mode,
             const TImportOptions& options = {},
             std::function<void(const TImportLine&)> onLine = nullptr);
  TImportRun(const TImportRun&) = delete;
  TImportRun& operator=(const TImportRun&) = delete;

  // Works through at most maxLines more lines of a text file (an export file
  // in one step); true when all is done. The entries of the lines wait until
  // Flush, since one insertion per line at the top of a long history would
  // cost its length each time.
  bool Step(size_t maxLines);
  // The waiting entries on top of the history: the calculator then holds the
  // import as far as it has come, a state that may be saved.
  void Flush();
  size_t Done() const { return done_; }
  size_t Total() const { return total_; }
  const TImportResult& Result() const { return result_; }

 private:
  void ApplyExport();
  void AddEntry(std::string entry);

  const TImportSource& source_;
  TCalculator& calc_;
  TImportMode mode_;
  TImportOptions options_;
  std::function<void(const TImportLine&)> onLine_;
  std::vector<std::string> pending_;  // newest last
  size_t done_ = 0;
  size_t total_ = 0;
  TImportResult result_;
};

// What an import may change: history, Vars and the engine's variables, taken
// before and put back when the user cancels.
class TCalculatorSnapshot {
 public:
  explicit TCalculatorSnapshot(const TCalculator& calc);
  void Restore(TCalculator& calc) const;

 private:
  std::vector<std::string> entries_;
  TVarArray vars_;
  std::vector<std::pair<std::string, double>> engine_;
};

// ReadImportFile, then ApplyImport.
TImportResult ImportFile(const std::string& fileName, TCalculator& calc, TImportMode mode,
                         const std::function<void(const TImportLine&)>& onLine = nullptr);

// The text of the window's warning after an import: the messages under a
// heading, at most maxLines of them and then their number; empty when there
// are none (no box).
std::string ImportReport(const TImportResult& result, size_t maxLines = 20);
// The same in the texts of table (a language package's).
std::string ImportReport(const TImportResult& result, const TMessageTable& table,
                         size_t maxLines = 20);

// The window's texts around an import, by message key, with their German
// defaults; a language package replaces them like the calculator's messages.
// "%1", "%2" stand for the numbers and the list ImportMessage fills in.
inline constexpr std::pair<std::string_view, std::string_view> ImportMessages[] = {
    {"ImportErrors", "%1 von %2 Zeilen ergeben Fehler. Trotzdem importieren?"},
    {"ImportCommands",
     "Die Datei enth\xC3\xA4lt Befehle, die Dateien schreiben oder Variablen l\xC3\xB6schen:\n%1\n"
     "Trotzdem ausf\xC3\xBChren?"},
    {"ImportTooMany",
     "Die Datei ergibt %1 Eintr\xC3\xA4ge. Alle importieren?\n\n"
     "Nein: nur die ersten %2."},
    {"ImportProgress", "Importieren..."},
    {"ImportCancel", "Abbrechen"},
    {"ImportDone", "Eintr\xC3\xA4ge importiert: %1"},
    // The question before an export file is imported, its box and buttons.
    {"ImportTitle", "Importieren"},
    {"ImportQuestion", ImportQuestion},
    {"ImportYes", "&Ja"},
    {"ImportNo", "&Nein"},
    // The result of a "$close" line, behind "ERROR: ".
    {"ImportClose", ImportCloseRefused.substr(7)},
    // The warning after an import, and the lines it and the questions list.
    {"ImportLeftOut", "Beim Importieren ausgelassen:"},
    {"ImportLine", "Zeile %1: %2"},
    {"ImportNotRun", "Zeile %1: nicht ausgef\xC3\xBChrt: %2"},
    {"ImportTooLong", "Zeile l\xC3\xA4nger als %1 Zeichen"},
    {"ImportVariableSkipped",
     "Variable %1 \xC3\xBC"
     "bersprungen: %2"},
    {"ImportNotANumber", "'%1' ist kein g\xC3\xBCltiger Gleitkommawert"},
    {"ImportMore", "... und %1 weitere"},
    // Why a file cannot be imported at all: %1 is its name.
    {"ImportNotUtf8", "Datei %1 ist kein g\xC3\xBCltiger UTF-8-Text"},
    {"ImportDamaged", "Datei %1 ist keine g\xC3\xBCltige Exportdatei (Zeile %2)"},
    {"ImportTooLarge", "Datei %1 ist zu gro\xC3\x9F zum Importieren (mehr als %2 MiB)"},
    {"ImportNotText", "Datei %1 ist keine Textdatei"},
};

// Adds the texts above to the table (the window's calculator, before a
// language package is applied).
void SetImportMessages(TMessageTable& table);

// The text of key with "%1", "%2" replaced by args in order, and "\n" (a
// line break in a translation file's one-line value) by a line break.
std::string ImportMessage(const TMessageTable& table, std::string_view key,
                          const std::vector<std::string>& args = {});
