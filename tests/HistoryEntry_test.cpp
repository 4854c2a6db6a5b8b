/*
 * Joins an expression and its result into one history entry around a two-byte separator, and
 * splits them out again, also for empty parts and for malformed entries.
 */
#include "HistoryEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(HistoryEntry, PartsComeBackFromTheEntry) {
  const std::string entry = MakeEntry("1+2", "3");
  EXPECT_EQ(entry,
            "1+2\xC2\xA4"
            "3");
  EXPECT_EQ(EntryExpression(entry), "1+2");
  EXPECT_EQ(EntryResult(entry), "3");

  const std::string empty = MakeEntry("", "");
  EXPECT_EQ(EntryExpression(empty), "");
  EXPECT_EQ(EntryResult(empty), "");
}

// Without a separator both parts come back empty rather than the whole text. With two separators,
// the text after the second one is dropped.
TEST(HistoryEntry, TextWithoutOrWithTwoSeparators) {
  EXPECT_EQ(EntryExpression("no separator"), "");
  EXPECT_EQ(EntryResult("no separator"), "");
  // The result part runs to a second separator.
  const std::string twice =
      "a\xC2\xA4"
      "b\xC2\xA4"
      "c";
  EXPECT_EQ(EntryExpression(twice), "a");
  EXPECT_EQ(EntryResult(twice), "b");
}

}  // namespace
