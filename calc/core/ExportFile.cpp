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
  text += crlf + crlf + "VARIABLES" + crlf + crlf;
  text += "Count\t" + std::to_string(Vars.size()) + crlf;
  for (const auto& var : Vars)
    text += var.VarName + "\t" + FormatNumber(var.VarValue, decimalSeparator) + crlf;
  return text;
}

void ExportToFile(const std::string& fileName, const std::vector<std::string>& entries,
                  const TVarArray& Vars, char decimalSeparator) {
  if (fileName.empty()) throw EFCreateError(fileName);
  const std::string content = EncodeFileText(BuildExportText(entries, Vars, decimalSeparator));

  // Only into a regular file (a link to one is written through); a folder
  // that refuses new files gets the file written in place.
  const WriteOptions options{.tempPrefix = ".kvcalc-export-", .recoveryFolder = GetTempFolder()};
  if (WriteWholeFile(fileName, content, options) != WriteResult::Written)
    throw EFCreateError(fileName);
}
