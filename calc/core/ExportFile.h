// The export file: history and variables as tab-separated text lines.
#pragma once

#include <string>
#include <vector>

#include "UserVariables.h"

// The file's text (UTF-8), every line ended by CR LF: the history block with
// one line per entry (newest first, as given) and the variables block with
// Vars as they stand (not purged), values in the program's number format.
std::string BuildExportText(const std::vector<std::string>& entries, const TVarArray& Vars,
                            char decimalSeparator);

// Writes BuildExportText to fileName (relative to the current folder),
// replacing an existing file, in cp1252, or UTF-8 with a byte-order mark when
// a character does not fit. The text goes to a temporary file beside the
// target that is renamed over it, so a failure leaves the old file and no
// partial one. EFCreateError with the name as given when that fails.
void ExportToFile(const std::string& fileName, const std::vector<std::string>& entries,
                  const TVarArray& Vars, char decimalSeparator);
