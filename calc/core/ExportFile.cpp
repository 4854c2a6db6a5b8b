#include "ExportFile.h"

#include "Cp1252.h"
#include "HistoryEntry.h"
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

  // A link is written through, as opening the file would, not replaced by a
  // file; an existing file keeps its permissions.
  const std::string target = LinkTarget(fileName);
  const ReplaceOptions options{.tempPrefix = ".kvcalc-export-", .mode = RegularFileMode(target)};
  if (ReplaceWholeFile(target, content, options) != ReplaceResult::Replaced)
    throw EFCreateError(fileName);
}
