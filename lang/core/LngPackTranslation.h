// A language package's translation file, read for the window side: one
// section per window (named like the window) whose keys are the window's own
// name (its title), component names (captions) and indexed names such as
// vleVars[0] (column and page titles); and the section Consts, whose keys
// name texts of the calculator's message table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IniFile.h"

class TLngFile {
 public:
  // A missing file, or a folder in its place (an empty LangFile value), reads
  // as empty. ELngPackError when a file is there but cannot be read.
  explicit TLngFile(const std::string& fileName);

  // Whether the section holds at least one key; names ignore letter case.
  bool HasSection(std::string_view section) const;
  // The value of key, or nullopt when the key is missing; an empty value is
  // present (some callers apply it, some skip it).
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // The value of the key name[index], index in decimal.
  std::optional<std::string> IndexedValue(std::string_view section, std::string_view name,
                                          int index) const;

  // The keys of the section Consts with their values (an empty value
  // included), in file order; the window side puts them into its message table.
  std::vector<std::pair<std::string, std::string>> Consts() const;

 private:
  IniFile ini_;
};
