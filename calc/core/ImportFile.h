// Importing a file: an export file of ours gives back its history and
// variables; any other text file is a list of lines, each calculated as if
// typed into the edit line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Exceptions.h"
#include "History.h"

class TCalculator;

// A file that cannot be imported; nothing was changed.
class EImportError : public Exception {
  using Exception::Exception;
};

// Larger files are refused before they are read: nobody types 16 MiB of lines.
inline constexpr size_t MaxImportFileSize = 16u << 20;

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

// What a file holds, read and checked in full before anything changes.
struct TImportSource {
  bool IsExportFile = false;
  // Export file: the entries (newest first, as the file lists them) and the
  // variables (name, value text) in the file's order.
  std::vector<std::string> Entries;
  std::vector<std::pair<std::string, std::string>> Variables;
  // Any other text file: its lines, with their line numbers (from 1); empty
  // lines are left out.
  std::vector<std::pair<size_t, std::string>> Lines;
};

// Reads fileName. An export file is recognised by its first line and must
// then have the export's structure throughout. Text in cp1252, or UTF-8 with
// or without a byte-order mark. EFOpenError for a file that cannot be read
// (also a folder or a pipe); EImportError for a file over MaxImportFileSize,
// one that is no text (control bytes) and a damaged export file.
TImportSource ReadImportFile(const std::string& fileName);

// The same from file content already in memory; name only goes into messages.
TImportSource ParseImportText(std::string_view bytes, const std::string& name);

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
  // What the history does not show: a skipped variable (the engine refuses
  // it or its value is no number), a line whose error added no entry
  // ("Zeile 6: Division durch Null"). For the window to report after the import.
  std::vector<std::string> Messages;
  bool HasErrors() const;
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
// follow. onLine, if given, hears each calculated line in file order.
TImportResult ApplyImport(const TImportSource& source, TCalculator& calc, TImportMode mode,

                          const std::function<void(const TImportLine&)>& onLine = nullptr);

// ReadImportFile, then ApplyImport.
TImportResult ImportFile(const std::string& fileName, TCalculator& calc, TImportMode mode,

                         const std::function<void(const TImportLine&)>& onLine = nullptr);

// The text of the window's warning after an import: the messages under a
// heading, at most maxLines of them and then their number; empty when there
// are none (no box).
std::string ImportReport(const TImportResult& result, size_t maxLines = 20);
