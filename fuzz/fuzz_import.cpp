// Reads arbitrary bytes as a file to import, in every format the import
// knows (text export, CSV, HTML, lines). A refused file (EImportError) is an
// expected answer; anything else escaping, a crash, a sanitizer report or a
// broken invariant is a finding: an entry whose expression part holds the
// separator, a text export that does not read back as the same entries, an
// import that adds other than its entries, a line estimate out of range or
// one that moves the random generator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Calculator.h"
#include "ExportFile.h"
#include "HistoryEntry.h"
#include "ImportFile.h"

namespace {

class NoWindow : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void Minimize() override {}
  void Close() override {}
};

// Lines are calculated only for short files: the engine has its own fuzzer.
constexpr size_t kLinesCalculated = 32;

void CheckExport(const TImportSource& source) {
  for (const std::string& entry : source.Entries) {
    const size_t separator = entry.find(EntrySeparator);
    if (separator == std::string::npos) std::abort();
    if (EntryExpression(entry) != entry.substr(0, separator)) std::abort();
  }
  // A text export of what was read reads back as the same entries, where the
  // export can hold them: one line each, the result a single field.
  bool writable = source.Format == TImportFormat::Export;
  for (const std::string& entry : source.Entries) {
    const std::string result = entry.substr(entry.find(EntrySeparator) + EntrySeparator.size());
    if (result.find(EntrySeparator) != std::string::npos || result.find('\t') != std::string::npos)
      writable = false;
  }
  if (writable) {
    const TImportSource again = ParseImportText(BuildExportText(source.Entries, {}, '.'), "again");
    if (!again.IsExportFile || again.Entries != source.Entries) std::abort();
  }

  NoWindow host;
  TCalculator calc(host);
  calc.History.InsertTop(
      "old\xC2\xA4"
      "1");
  const TImportResult result = ApplyImport(source, calc, TImportMode::Replace);
  if (result.EntriesAdded != source.Entries.size()) std::abort();
  if (calc.History.Entries() != source.Entries) std::abort();
  if (result.VariablesSet > source.Variables.size()) std::abort();
}

void CheckLines(const TImportSource& source) {
  size_t last = 0;
  for (const auto& [number, line] : source.Lines) {
    if (number <= last || line.empty()) std::abort();
    last = number;
  }
  if (source.Lines.size() > kLinesCalculated) return;

  NoWindow host;
  TCalculator calc(host);
  const uint32_t seed = RandomSeed;
  const TErrorEstimate estimate = EstimateLineErrors(source, calc);
  if (RandomSeed != seed || estimate.Errors > estimate.Lines ||
      estimate.Lines != std::min(source.Lines.size(), ImportPreviewLines))
    std::abort();

  // Never the commands that write files: the fuzzer must not write any.
  TImportOptions options;
  options.RunGuardedCommands = false;
  const TCalculatorSnapshot before(calc);
  const TImportResult result = ApplyImport(source, calc, TImportMode::Add, nullptr, options);
  if (result.EntriesAdded != calc.History.Count()) std::abort();
  if (result.LinesCalculated != source.Lines.size()) std::abort();
  if (result.LinesSkipped != GuardedLines(source).size()) std::abort();
  before.Restore(calc);
  if (calc.History.Count() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TImportSource source;
  try {
    source = ParseImportText(bytes, "f");
  } catch (const EImportError&) {
    return 0;
  }
  if (source.IsExportFile != (source.Format != TImportFormat::Text)) std::abort();
  if (source.IsExportFile) {
    if (!source.Lines.empty()) std::abort();
    CheckExport(source);
  } else {
    if (!source.Entries.empty() || !source.Variables.empty()) std::abort();
    CheckLines(source);
  }
  return 0;
}
