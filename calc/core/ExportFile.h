// The export file: history and variables as tab-separated text lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "UserVariables.h"

// The file's text (UTF-8), every line ended by CR LF: the history block with
// one line per entry (newest first, as given) and the variables block with
// Vars as they stand (not purged), values in the program's number format.
std::string BuildExportText(const std::vector<std::string>& entries, const TVarArray& Vars,
                            char decimalSeparator);

// Writes BuildExportText to fileName (relative to the current folder),
// replacing an existing file, in cp1252, or UTF-8 with a byte-order mark when
// a character does not fit; whole or not at all (WriteWholeFile). Only a
// regular file, existing or new, or a link to one is written; a read-only
// file, a folder, a pipe, a device or a link leading nowhere is not.
// EFCreateError with the name as given when that fails, nothing changed.
void ExportToFile(const std::string& fileName, const std::vector<std::string>& entries,
                  const TVarArray& Vars, char decimalSeparator);

// The export's file types: the text file (the default, the one $export
// writes), CSV and HTML. Each is one row of ExportFormats.
enum class TExportFormat { Text, Csv, Html };

// The save dialog's type texts, in the table's order (German; a language
// package translates what the dialog shows): the text file first (every
// name, no extension added, as $export writes it).
inline constexpr std::string_view ExportFilterText = "Textdatei, tabulatorgetrennt (*)";
inline constexpr std::string_view ExportFilterCsv = "CSV-Datei (*.csv)";
inline constexpr std::string_view ExportFilterHtml = "HTML-Datei (*.html *.htm)";

// One export type: its enum value, the save dialog's type text, and the
// file's bytes for the entries and Vars.
struct TExportFormatRow {
  TExportFormat Format;
  std::string_view Filter;
  std::string (*FileBytes)(const std::vector<std::string>& entries, const TVarArray& Vars,
                           char decimalSeparator);
};

// Every export type, in the order of the enum and of the save dialog's list.
extern const TExportFormatRow ExportFormats[3];

// The format of a filter from that list; Text for any other text.
TExportFormat ExportFormatFromFilter(std::string_view filter);

// The columns of the CSV and HTML table, and the kinds of its rows.
inline constexpr std::string_view ExportTableColumns[] = {"Art", "Ausdruck", "Resultat",
                                                          "Resultat (lokal)"};
inline constexpr std::string_view ExportKindHistory = "Verlauf";
inline constexpr std::string_view ExportKindVariable = "Variable";

// One table for spreadsheets: a header row, then one row per history entry
// (newest first) and one per variable, columns "Art" ("Verlauf" or
// "Variable"), "Ausdruck" (expression or variable name), "Resultat" (a
// number with a full stop, which spreadsheets of every locale read; any other
// result as it stands) and "Resultat (lokal)" (the number with
// decimalSeparator, as the window shows it). RFC 4180: CR LF after every
// row, a field with a comma, quote, CR or LF in quotes, quotes doubled.
// UTF-8 behind a byte-order mark, by which spreadsheets tell it from their
// local code page. A text field a spreadsheet would take for a formula (=,
// +, -, @ first) gets an apostrophe in front, so that opening the file
// never runs one.
std::string BuildCsvText(const std::vector<std::string>& entries, const TVarArray& Vars,
                         char decimalSeparator);

// A small UTF-8 HTML document (lang="de") with the same table.
std::string BuildHtmlText(const std::vector<std::string>& entries, const TVarArray& Vars,
                          char decimalSeparator);

// Writes the chosen format like the text export above (the same refusals,
// the same EFCreateError); CSV and HTML always in UTF-8.
void ExportToFile(TExportFormat format, const std::string& fileName,
                  const std::vector<std::string>& entries, const TVarArray& Vars,
                  char decimalSeparator);
