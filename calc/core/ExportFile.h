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
// a character does not fit; whole or not at all (WriteWholeFile). Only a
// regular file, existing or new, or a link to one is written; a read-only
// file, a folder, a pipe, a device or a link leading nowhere is not.
// EFCreateError with the name as given when that fails, nothing changed.
void ExportToFile(const std::string& fileName, const std::vector<std::string>& entries,
                  const TVarArray& Vars, char decimalSeparator);
