/*
 * Tests FieldCount and ExtractField on separated text, running one table of cases twice: once with
 * the two-byte UTF-8 separator and once with the one-byte separator. WithSep turns each '|' in the
 * table into the real separator bytes. A third test checks that a byte sequence sharing a byte
 * with the separator splits nothing.
 */
#include "StringFunctions.h"

#include <gtest/gtest.h>

namespace {

// "¤" as the history entries hold it (UTF-8), and as the one byte of cp1252.
const std::string kSep = "\xC2\xA4";
const char kAnsiSep = '\xA4';

std::string WithSep(std::string s, const std::string& sep) {
  // Searching from the start again each time ends, because neither separator contains '|'.
  for (size_t pos; (pos = s.find('|')) != std::string::npos;) s.replace(pos, 1, sep);
  return s;
}

struct FieldCase {
  const char* text;  // '|' stands for the separator
  int count;
  std::vector<std::pair<int, std::string>> fields;
};

// Text with no separator counts 0 fields, but one separator already gives 2. Any index out of
// range, including -1, yields an empty field, so "a||c" has 3 fields with field 1 empty.
const FieldCase kCases[] = {
    {"", 0, {{0, ""}, {1, ""}}},
    {"abc", 0, {{0, ""}, {-1, ""}}},
    {"a|b", 2, {{0, "a"}, {1, "b"}, {2, ""}, {-1, ""}}},
    {"|", 2, {{0, ""}, {1, ""}}},
    {"a||c", 3, {{0, "a"}, {1, ""}, {2, "c"}, {3, ""}}},
    {"a|", 2, {{0, "a"}, {1, ""}}},
    {"1+2|3|x", 3, {{1, "3"}, {2, "x"}}},
};

TEST(StringFunctions, FieldsWithMultiByteSeparator) {
  for (const auto& c : kCases) {
    const std::string s = WithSep(c.text, kSep);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FieldCount(s, kSep), c.count);
    for (const auto& [index, field] : c.fields)
      EXPECT_EQ(ExtractField(s, kSep, index), field) << index;
  }
}

TEST(StringFunctions, FieldsWithOneByteSeparator) {
  for (const auto& c : kCases) {
    const std::string s = WithSep(c.text, std::string(1, kAnsiSep));
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FieldCount(s, kAnsiSep), c.count);
    for (const auto& [index, field] : c.fields)
      EXPECT_EQ(ExtractField(s, kAnsiSep, index), field) << index;
  }
}

TEST(StringFunctions, PartOfTheSeparatorIsNoSeparator) {
  // Either byte of the UTF-8 "¤" alone, as in "Â" or other text, splits nothing.
  const std::string s =
      "a\xC2\xA3"
      "b" +
      kSep + "c";
  // The partial match stays inside field 0, so only the one real separator counts.
  EXPECT_EQ(FieldCount(s, kSep), 2);
  EXPECT_EQ(ExtractField(s, kSep, 0),
            "a\xC2\xA3"
            "b");
  EXPECT_EQ(ExtractField(s, kSep, 1), "c");
}

}  // namespace
