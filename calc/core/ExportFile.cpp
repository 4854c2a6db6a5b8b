/*
 * Builds the history and variables export in three formats and writes the chosen one to disk. The
 * plain text layout is built straight from entries and variables. CSV and HTML first turn both
 * into TableRow values, where a history result that parses as a number under either decimal
 * separator gets a full-stop form and a local form. ExportFormats ties each enum value to its
 * dialog filter text and its byte builder. ExportToFile looks the builder up and turns any write
 * outcome other than Written into EFCreateError.
 */
#include "ExportFile.h"

#include "Cp1252.h"
#include "HistoryEntry.h"
#include "KVXUtils.h"
#include "NumberFormat.h"
#include "PlatformErrors.h"
#include "WholeFile.h"

std::string BuildExportText(const std::vector<std::string>& entries, const TVarArray& Vars,
                            char decimalSeparator) {
  const std::string crlf = "\r\n";
  std::string text = "EXPRESSIONS (HISTORY)" + crlf + crlf;
  text += "Count\t" + std::to_string(entries.size()) + crlf;
  for (const auto& entry : entries)
    text += EntryExpression(entry) + "\t" + EntryResult(entry) + crlf;
  // After the last entry's CR LF, these leave two empty lines before the variables heading.
  text += crlf + crlf + "VARIABLES" + crlf + crlf;
  text += "Count\t" + std::to_string(Vars.size()) + crlf;
  for (const auto& var : Vars)
    text += var.VarName + "\t" + FormatNumber(var.VarValue, decimalSeparator) + crlf;
  return text;
}

// This overload always writes the text format.
void ExportToFile(const std::string& fileName, const std::vector<std::string>& entries,
                  const TVarArray& Vars, char decimalSeparator) {
  ExportToFile(TExportFormat::Text, fileName, entries, Vars, decimalSeparator);
}

namespace {

// One row of the table: kind, expression or name, result with a full stop,
// result with the locale's separator; whether the two results are a number.
struct TableRow {
  // Always one of the two kind constants, which live as long as the program, so a view is enough.
  std::string_view kind;
  std::string expression;
  std::string result;
  std::string localResult;
  bool isNumber;
};

std::string WithSeparator(std::string text, char from, char to) {
  for (char& c : text)
    if (c == from) c = to;
  return text;
}

// A result in the program's number format, written under either separator
// (the history may come from a session with the other one), in both forms;
// anything else (an error, a command's answer, a date) as it stands.
TableRow HistoryRow(const std::string& entry, char decimalSeparator) {
  TableRow row{ExportKindHistory, EntryExpression(entry), EntryResult(entry), {}, false};
  long double value;
  // The window's separator comes first, then the other one: with ',' the order is ',' then '.',
  // and with '.' it is '.' then ','.
  for (const char separator : {decimalSeparator, decimalSeparator == ',' ? '.' : ','}) {
    // A result holding a space is never taken as a number. If "2.5" parses under '.' while the
    // window uses ',', Resultat stays "2.5" and the local column shows "2,5".
    if (row.result.find(' ') == std::string::npos && TryParseNumber(row.result, separator, value)) {
      row.isNumber = true;
      row.localResult = WithSeparator(row.result, separator, decimalSeparator);
      row.result = WithSeparator(row.result, separator, '.');
      return row;
    }
  }
  // Not a number: both result columns show the same text.
  row.localResult = row.result;
  return row;
}

std::vector<TableRow> TableRows(const std::vector<std::string>& entries, const TVarArray& Vars,
                                char decimalSeparator) {
  std::vector<TableRow> rows;
  rows.reserve(entries.size() + Vars.size());
  for (const auto& entry : entries) rows.push_back(HistoryRow(entry, decimalSeparator));
  // Variables are numbers already, so they are formatted twice instead of parsed.
  for (const auto& var : Vars)
    rows.push_back({ExportKindVariable, var.VarName, FormatNumber(var.VarValue, '.'),
                    FormatNumber(var.VarValue, decimalSeparator), true});
  return rows;
}

std::string CsvField(std::string_view field, bool isText) {
  std::string text(field);
  // Only text fields get the apostrophe, so a number such as "-3" stays a number, while an
  // expression "=1+2" becomes "'=1+2".
  if (isText && !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string::npos)
    text.insert(0, "'");
  // A field is quoted only when it holds a comma, quote, CR or LF, with inner quotes doubled: with
  // ',' as separator, the local result 1,5 is written in quotes.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string BuildCsvText(const std::vector<std::string>& entries, const TVarArray& Vars,
                         char decimalSeparator) {
  const std::string crlf = "\r\n";
  std::string text(Utf8Bom);
  // Header names are passed as non-text, so they never get an apostrophe.
  for (size_t i = 0; i < std::size(ExportTableColumns); ++i)
    text += (i ? "," : "") + CsvField(ExportTableColumns[i], false);
  text += crlf;
  for (const TableRow& row : TableRows(entries, Vars, decimalSeparator)) {
    text += CsvField(row.kind, false) + ',' + CsvField(row.expression, true) + ',' +
            CsvField(row.result, !row.isNumber) + ',' + CsvField(row.localResult, !row.isNumber) +
            crlf;
  }
  return text;
}

std::string BuildHtmlText(const std::vector<std::string>& entries, const TVarArray& Vars,
                          char decimalSeparator) {
  std::string text =
      "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Korvane Taschenrechner: Verlauf und Variablen</title>\n</head>\n<body>\n"
      "<table>\n<thead>\n<tr>";
  for (std::string_view column : ExportTableColumns) text += "<th>" + HtmlEscaped(column) + "</th>";
  text += "</tr>\n</thead>\n<tbody>\n";
  for (const TableRow& row : TableRows(entries, Vars, decimalSeparator)) {
    text += "<tr>";
    // All four cells are escaped, the fixed kind included.
    for (std::string_view cell : {row.kind, std::string_view(row.expression),
                                  std::string_view(row.result), std::string_view(row.localResult)})
      text += "<td>" + HtmlEscaped(cell) + "</td>";
    text += "</tr>\n";
  }
  return text + "</tbody>\n</table>\n</body>\n</html>\n";
}

namespace {
std::string TextFileBytes(const std::vector<std::string>& entries, const TVarArray& Vars,
                          char decimalSeparator) {
  // Only the text format goes through EncodeFileText; the CSV and HTML builders return their UTF-8
  // text as the bytes.
  return EncodeFileText(BuildExportText(entries, Vars, decimalSeparator));
}
}  // namespace

constexpr TExportFormatRow ExportFormats[3] = {
    {TExportFormat::Text, ExportFilterText, TextFileBytes},
    // Spreadsheets and browsers read UTF-8 by its mark or declaration.
    {TExportFormat::Csv, ExportFilterCsv, BuildCsvText},
    {TExportFormat::Html, ExportFilterHtml, BuildHtmlText},
};

// The enum indexes the table.
static_assert([] {
  for (size_t i = 0; i < std::size(ExportFormats); ++i)
    if (size_t(ExportFormats[i].Format) != i) return false;
  return true;
}());

// Filters are compared exactly; any text that matches no row gives Text.
TExportFormat ExportFormatFromFilter(std::string_view filter) {
  for (const TExportFormatRow& row : ExportFormats)
    if (row.Filter == filter) return row.Format;
  return TExportFormat::Text;
}

void ExportToFile(TExportFormat format, const std::string& fileName,
                  const std::vector<std::string>& entries, const TVarArray& Vars,
                  char decimalSeparator) {
  // An empty name fails at once with the same error as a failed write, before any bytes are built.
  if (fileName.empty()) throw EFCreateError(fileName);
  // The static_assert below keeps each enum value equal to its row's index.
  const TExportFormatRow& row = ExportFormats[size_t(format)];
  const std::string content = row.FileBytes(entries, Vars, decimalSeparator);
  // Only into a regular file (a link to one is written through); a folder
  // that refuses new files gets the file written in place.
  const WriteOptions options{.tempPrefix = ".kvcalc-export-", .recoveryFolder = GetTempFolder()};
  if (WriteWholeFile(fileName, content, options) != WriteResult::Written)
    throw EFCreateError(fileName);
}
