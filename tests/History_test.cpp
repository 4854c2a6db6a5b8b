#include "History.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipboardEntries.h"
#include "HistoryEntry.h"

namespace {

using Entries = std::vector<std::string>;

// Five entries, newest first: "4¤4" on top down to "0¤0".
THistory FiveEntries() {
  THistory history;
  for (int i = 0; i < 5; ++i) history.InsertTop(MakeEntry(std::to_string(i), std::to_string(i)));
  return history;
}

Entries Expressions(const THistory& history) {
  Entries out;
  for (const std::string& e : history.Entries()) out.push_back(EntryExpression(e));
  return out;
}

TEST(History, NewEntriesGoOnTopBlocksWhereTheyAreAsked) {
  THistory history = FiveEntries();
  EXPECT_EQ(Expressions(history), (Entries{"4", "3", "2", "1", "0"}));
  history.InsertBlock(2, {"a", "b"});
  EXPECT_EQ(history.Entries(), (Entries{"4\xC2\xA4"
                                        "4",
                                        "3\xC2\xA4"
                                        "3",
                                        "a", "b",
                                        "2\xC2\xA4"
                                        "2",
                                        "1\xC2\xA4"
                                        "1",
                                        "0\xC2\xA4"
                                        "0"}));
  // Past the end appends: loading fills the list from the top down this way.
  history.InsertBlock(100, {"z"});
  EXPECT_EQ(history.Count(), 8u);
  EXPECT_EQ(history[7], "z");
  history.InsertBlock(0, {});
  EXPECT_EQ(history.Count(), 8u);
}

TEST(History, DeleteRemovesTheSetAndNamesTheNextSelection) {
  const struct {
    std::vector<int> indices;
    int focused;
    Entries left;
    int select;
  } cases[] = {
      {{1, 3}, 3, {"4", "2", "0"}, 2},              // the entry now at the focused index
      {{3, 1}, 1, {"4", "2", "0"}, 1},              // any order
      {{3, 4}, 4, {"4", "3", "2"}, 2},              // the last one when the index is past the end
      {{0, 1, 2, 3, 4}, 2, {}, -1},                 // nothing left
      {{2, 2, 9, -1}, 2, {"4", "3", "1", "0"}, 2},  // repeats and strays ignored
      {{}, 2, {"4", "3", "2", "1", "0"}, -1},       // nothing selected, nothing deleted
      {{7}, 0, {"4", "3", "2", "1", "0"}, -1},
      {{0}, -1, {"3", "2", "1", "0"}, -1},  // no focus: no new selection
  };
  for (const auto& c : cases) {
    THistory history = FiveEntries();
    const int select = history.Delete(c.indices, c.focused);
    EXPECT_EQ(Expressions(history), c.left) << ::testing::PrintToString(c.indices);
    EXPECT_EQ(select, c.select) << ::testing::PrintToString(c.indices);
  }
}

TEST(History, ClipboardRoundTripInsertsTheCopiedEntriesTopToBottom) {
  THistory history = FiveEntries();
  const std::string text = history.ClipboardText({3, 0, 3, 42});
  EXPECT_EQ(text,
            std::string(ClipboardMarker) + "\r\n" + history[0] + "\r\n" + history[3] + "\r\n");
  EXPECT_NE(history.ClipboardHtml({0}).find("<table"), std::string::npos);

  ASSERT_TRUE(history.Paste(text, 2));
  EXPECT_EQ(Expressions(history), (Entries{"4", "3", "4", "1", "2", "1", "0"}));
  ASSERT_TRUE(history.Paste(text, 99));
  EXPECT_EQ(Expressions(history).back(), "1");

  // Somebody else's text changes nothing.
  const Entries before = history.Entries();
  EXPECT_FALSE(history.Paste("1+2\r\n", 0));
  EXPECT_FALSE(history.Paste("", 0));
  EXPECT_EQ(history.Entries(), before);
}

TEST(History, PastedLinesKeepTheEntryLengthCap) {
  THistory history;
  const std::string longLine = std::string(MaxEntryLength + 10, 'x');
  ASSERT_TRUE(history.Paste(std::string(ClipboardMarker) + "\r\n" + longLine + "\r\n", 0));
  ASSERT_EQ(history.Count(), 1u);
  EXPECT_EQ(history[0], CapEntryLength(longLine));
  EXPECT_EQ(history[0].size(), MaxEntryLength);
}

TEST(History, ExportTextListsTheEntriesNewestFirst) {
  const THistory history = FiveEntries();
  const std::string text = history.ExportText({}, '.');
  EXPECT_NE(text.find("Count\t5\r\n4\t4\r\n3\t3\r\n2\t2\r\n1\t1\r\n0\t0\r\n"), std::string::npos)
      << text;
}

}  // namespace
