#include "History.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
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

// A view's copy of the entries, kept only from the change notices, as a list
// model keeps its rows: each notice must name the rows that really change,
// before and after the change.
class MirrorListener : public THistoryListener {
 public:
  explicit MirrorListener(THistory& history) : history_(history), rows_(history.Entries()) {
    history_.AddListener(this);
  }
  ~MirrorListener() override { history_.RemoveListener(this); }

  void BeginInsertEntries(size_t first, size_t last) override {
    Begin("insert");
    EXPECT_LE(first, last);
    EXPECT_LE(first, rows_.size());
    insertFirst_ = first, insertCount_ = last - first + 1;
  }
  void EndInsertEntries() override {
    End("insert");
    ASSERT_EQ(history_.Count(), rows_.size() + insertCount_);
    rows_.insert(rows_.begin() + std::ptrdiff_t(insertFirst_),
                 history_.Entries().begin() + std::ptrdiff_t(insertFirst_),
                 history_.Entries().begin() + std::ptrdiff_t(insertFirst_ + insertCount_));
  }
  void BeginRemoveEntries(size_t first, size_t last) override {
    Begin("remove");
    ASSERT_LE(first, last);
    ASSERT_LT(last, rows_.size());
    // Not yet removed: the history still holds the rows the view shows.
    EXPECT_EQ(history_.Entries(), rows_);
    rows_.erase(rows_.begin() + std::ptrdiff_t(first), rows_.begin() + std::ptrdiff_t(last + 1));
  }
  void EndRemoveEntries() override { End("remove"); }
  void BeginResetEntries() override { Begin("reset"); }
  void EndResetEntries() override {
    End("reset");
    rows_ = history_.Entries();
  }

  const Entries& rows() const { return rows_; }
  std::vector<std::string> events;

 private:
  void Begin(const char* what) {
    EXPECT_TRUE(open_.empty()) << "nested " << what;
    open_ = what;
    events.push_back(what);
  }
  void End(const char* what) {
    EXPECT_EQ(open_, what);
    open_.clear();
  }

  THistory& history_;
  Entries rows_;
  std::string open_;
  size_t insertFirst_ = 0, insertCount_ = 0;
};

std::vector<int> EveryOther(int count) {
  std::vector<int> rows;
  for (int i = 0; i < count; i += 2) rows.push_back(i);
  return rows;
}

TEST(History, EveryChangeIsReportedWithTheRowsItTouches) {
  const std::string pasted = BuildClipboardText({MakeEntry("p", "1"), MakeEntry("q", "2")});
  const struct {
    const char* what;
    std::function<void(THistory&)> change;
    std::vector<std::string> events;
  } cases[] = {
      {"top", [](THistory& h) { h.InsertTop("n"); }, {"insert"}},
      {"block inside",
       [](THistory& h) {
         h.InsertBlock(2, {"a", "b", "c"});
       },
       {"insert"}},
      {"block past the end",
       [](THistory& h) {
         h.InsertBlock(99, {"a", "b"});
       },
       {"insert"}},
      {"empty block", [](THistory& h) { h.InsertBlock(1, {}); }, {}},
      {"appended block",
       [](THistory& h) {
         h.AppendBlock({"a", "b"});
       },
       {"insert"}},
      {"block taken over whole",
       [](THistory& h) {
         h.Clear();
         h.AppendBlock({"a", "b"});
       },
       {"reset", "insert"}},
      {"empty appended block", [](THistory& h) { h.AppendBlock({}); }, {}},
      {"paste", [&](THistory& h) { h.Paste(pasted, 3); }, {"insert"}},
      {"foreign paste", [](THistory& h) { h.Paste("not ours", 0); }, {}},
      {"one run",
       [](THistory& h) {
         h.Delete({3, 1, 2}, 1);
       },
       {"remove"}},
      {"two runs",
       [](THistory& h) {
         h.Delete({0, 4, 3}, 0);
       },
       {"remove", "remove"}},
      {"nothing valid",
       [](THistory& h) {
         h.Delete({-1, 7}, 0);
       },
       {}},
      {"clear", [](THistory& h) { h.Clear(); }, {"reset"}},
      {"assigned", [](THistory& h) { h = THistory(); }, {"reset"}},
  };
  for (const auto& c : cases) {
    THistory history = FiveEntries();
    MirrorListener view(history);
    c.change(history);
    EXPECT_EQ(view.rows(), history.Entries()) << c.what;
    EXPECT_EQ(view.events, c.events) << c.what;
  }
}

TEST(History, ManyScatteredRunsAreOneReset) {
  THistory history;
  for (int i = 0; i < 1000; ++i) history.InsertTop(std::to_string(i));
  MirrorListener view(history);
  const int select = history.Delete(EveryOther(1000), 10);
  EXPECT_EQ(history.Count(), 500u);
  EXPECT_EQ(select, 10);
  EXPECT_EQ(view.rows(), history.Entries());
  EXPECT_EQ(view.events, (std::vector<std::string>{"reset"}));
  EXPECT_EQ(history[0], "998");
  EXPECT_EQ(history[499], "0");
}

TEST(History, RemovedListenersAndCopiesHearNothing) {
  THistory history = FiveEntries();
  std::optional<MirrorListener> view(history);
  THistory copy = history;  // the listener stays with the original
  copy.InsertTop("x");
  EXPECT_TRUE(view->events.empty());
  view.reset();
  history.InsertTop("y");  // a removed listener would be called here and crash
  EXPECT_EQ(history.Count(), 6u);
}

// A long mixed run of changes against a plain newest-first vector: every row
// stays where the vector says, and a view kept only from the notices agrees.
// The history is long enough that its storage spans many blocks, and the
// changes hit both ends and the middle.
TEST(History, LongMixedRunMatchesAPlainList) {
  THistory history;
  Entries expected;
  for (int i = 0; i < 3000; ++i) {
    history.InsertTop(std::to_string(i));
    expected.insert(expected.begin(), std::to_string(i));
  }
  MirrorListener view(history);
  std::mt19937 random(20);
  int next = 3000;
  for (int step = 0; step < 400; ++step) {
    const size_t size = expected.size();
    const size_t at = size ? random() % (size + 2) : 0;  // now and then past the end
    switch (random() % 4) {
      case 0: {
        history.InsertTop(std::to_string(next));
        expected.insert(expected.begin(), std::to_string(next++));
        break;
      }
      case 1: {
        Entries block;
        for (size_t k = random() % 40; k > 0; --k) block.push_back(std::to_string(next++));
        history.InsertBlock(at, block);
        expected.insert(expected.begin() + std::ptrdiff_t(std::min(at, size)), block.begin(),
                        block.end());
        break;
      }
      default: {
        // A run at a random place, or many scattered rows now and then.
        std::vector<int> rows;
        if (random() % 8 == 0) {
          for (size_t k = 0; k < 100; ++k) rows.push_back(int(random() % (size + 5)));
        } else {
          for (size_t k = 0, n = random() % 30; k < n; ++k) rows.push_back(int(at + k));
        }
        history.Delete(rows, -1);
        std::sort(rows.begin(), rows.end(), std::greater<>());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (int r : rows)
          if (size_t(r) < expected.size()) expected.erase(expected.begin() + r);
      }
    }
    ASSERT_EQ(history.Entries(), expected) << "step " << step;
  }
  EXPECT_EQ(view.rows(), expected);
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(history[i], expected[i]) << i;
  // Copies and the export see the same order.
  EXPECT_EQ(THistory(history).Entries(), expected);
  const Entries copied = history.Entries();
  EXPECT_EQ(copied, expected);
}

// The texts live in shared blocks: deleting most of a long history moves
// the rest into new blocks, and every entry must read as it was put in,
// whichever way it went (on top, in a block, appended), also an empty one
// and one longer than a block.
TEST(History, EntriesReadBackAfterTheirBlocksAreCompacted) {
  auto text = [](int i) { return std::to_string(i) + std::string(size_t(600 + i % 500), 'x'); };
  THistory history;
  Entries expected;
  THistoryEntries appended;
  for (int i = 0; i < 6000; ++i) appended.push_back(text(i));
  history.AppendBlock(std::move(appended));
  for (int i = 0; i < 6000; ++i) expected.push_back(text(i));
  Entries block;
  for (int i = 6000; i < 12000; ++i) block.push_back(text(i));
  history.InsertBlock(3000, block);
  expected.insert(expected.begin() + 3000, block.begin(), block.end());
  const std::string huge(size_t(5) << 20, 'h');
  for (const std::string& entry : {std::string(), huge, text(12000)}) {
    history.InsertTop(entry);
    expected.insert(expected.begin(), entry);
  }
  const THistory copy = history;

  // Scattered rows (one pass), then runs (one removal each), down to a tenth.
  std::vector<int> scattered;
  for (int i = 3; i < int(expected.size()); i += 2) scattered.push_back(i);
  history.Delete(scattered, -1);
  for (auto it = scattered.rbegin(); it != scattered.rend(); ++it)
    expected.erase(expected.begin() + *it);
  while (expected.size() > 1200) {
    std::vector<int> run;
    for (int k = 0; k < 50; ++k) run.push_back(500 + k);
    history.Delete(run, -1);
    expected.erase(expected.begin() + 500, expected.begin() + 550);
  }
  ASSERT_EQ(history.Entries(), expected);
  history.InsertTop("new");
  EXPECT_EQ(history[0], "new");
  EXPECT_EQ(history[1], text(12000));
  EXPECT_EQ(history.View(3), "");
  // The copy taken before has its own texts.
  EXPECT_EQ(copy.Count(), 12003u);
  EXPECT_EQ(copy[1], huge);
  EXPECT_EQ(copy[12002], text(5999));
}

}  // namespace
