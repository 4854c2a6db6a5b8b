/*
 * Splits strings at a separator of one or more bytes: FieldCount counts its occurrences, and
 * ExtractField uses that count to reject an out-of-range index before walking to its field.
 */
#include "StringFunctions.h"

namespace {

int CountOccurrences(std::string_view s, std::string_view sep) {
  if (sep.empty()) return 0;
  int count = 0;
  // The search resumes past the whole match, so matches never overlap: "aaa" with separator "aa"
  // counts one.
  for (size_t pos = s.find(sep); pos != std::string_view::npos; pos = s.find(sep, pos + sep.size()))
    ++count;
  return count;
}

}  // namespace

int FieldCount(std::string_view s, std::string_view sep) {
  const int count = CountOccurrences(s, sep);
  return count > 0 ? count + 1 : 0;
}

int FieldCount(std::string_view s, char sep) {
  return FieldCount(s, std::string_view(&sep, 1));
}

std::string ExtractField(std::string_view s, std::string_view sep, int index) {
  if (index < 0 || index > FieldCount(s, sep) - 1) return {};
  size_t start = 0;
  // The range check above guarantees that each find here succeeds.
  for (int field = 0; field < index; ++field) start = s.find(sep, start) + sep.size();
  const size_t end = s.find(sep, start);
  return std::string(
      s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string ExtractField(std::string_view s, char sep, int index) {
  return ExtractField(s, std::string_view(&sep, 1), index);
}
