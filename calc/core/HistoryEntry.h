// A history entry: expression part, EntrySeparator, result part, in one string.
#pragma once

#include <string>
#include <string_view>

// "¤", byte 164 in cp1252; two bytes here, as strings are UTF-8 inside.
inline constexpr std::string_view EntrySeparator = "\xC2\xA4";

// The two parts of an entry as the calculate road or a command produces them.
struct TEntryParts {
  std::string Expression;
  std::string Result;
  bool IsError = false;  // the result is an error text
};

std::string MakeEntry(std::string_view expression, std::string_view result);
inline std::string MakeEntry(const TEntryParts& parts) {
  return MakeEntry(parts.Expression, parts.Result);
}

// Field 0 and field 1 of the entry; both empty for a text without separator.
std::string EntryExpression(std::string_view entry);
std::string EntryResult(std::string_view entry);
