/*
 * Checks how calculator entries travel through the clipboard. BuildClipboardText writes a marker
 * line and then each entry, and ParseClipboardText takes back only text that opens with that
 * marker. CapEntryLength cuts each parsed line to the edit line's length. BuildClipboardHtml lays
 * entries out as a table, and PastedLines turns any pasted text into lines to enter.
 * SelectionAfterDelete picks the row to focus after a delete.
 */
#include "ClipboardEntries.h"

#include <gtest/gtest.h>

#include "HistoryEntry.h"

namespace {

const std::string kMarker(ClipboardMarker);

TEST(ClipboardEntries, TextHasTheMarkerAndCrLfAfterEveryLine) {
  // An empty list still gives the marker line. Every entry, even an empty one, ends in CRLF, so
  // the text always ends with a line break.
  EXPECT_EQ(BuildClipboardText({}), kMarker + "\r\n");
  EXPECT_EQ(BuildClipboardText({"1+2\xC2\xA4"
                                "3",
                                ""}),
            kMarker +
                "\r\n1+2\xC2\xA4"
                "3\r\n\r\n");
}

TEST(ClipboardEntries, ParsingTakesBackOnlyOwnText) {
  const struct {
    std::string text;
    std::optional<std::vector<std::string>> entries;
  } cases[] = {
      {kMarker + "\r\na\r\nb\r\n", std::vector<std::string>{"a", "b"}},
      {kMarker + "\na\rb", std::vector<std::string>{"a", "b"}},
      {kMarker + "\r\na\r\n\r\nb\r\n", std::vector<std::string>{"a", "", "b"}},
      {kMarker, std::vector<std::string>{}},
      {kMarker + "\r\n", std::vector<std::string>{}},
      {"", std::nullopt},
      {"1+2\r\n" + kMarker + "\r\n", std::nullopt},
      {"id_kvcalc_{1ea11e1e-d786-4c6c-9ae1-e9e55206e2ef}\r\na\r\n", std::nullopt},
      {" " + kMarker + "\r\na\r\n", std::nullopt},
  };
  // A lone "\n" or "\r" also ends a line. The marker must open the text: an empty text, a leading
  // blank or a line before it gives nullopt, while the bare marker gives an empty list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseClipboardText(c.text), c.entries);
  }
  const std::vector<std::string> entries{"x\xC2\xA4y",
                                         "$def a 1\xC2\xA4"
                                         "Done"};
  EXPECT_EQ(ParseClipboardText(BuildClipboardText(entries)), entries);
}

// One entry makes one row, and its two parts fall into separate cells with "<" and "&" escaped.
TEST(ClipboardEntries, HtmlTableEscapesItsCells) {
  EXPECT_EQ(BuildClipboardHtml({"1<2\xC2\xA4"
                                "a&b"}),
            "<meta charset=\"utf-8\">\n<table>\n<tr><td>1&lt;2</td><td>a&amp;b</td></tr>\n"
            "</table>\n");
}

std::string Repeat(std::string_view unit, size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(ClipboardEntries, LinesBeyondTheEditLinesLengthAreCutKeepingEachPartsStart) {
  const std::string sep(EntrySeparator);
  // Worked case: 20000 "1+" and a final "1" make 40001 characters. The separator and "20001" take
  // 6, which leaves 32761 for the expression: 16380 pairs and the "1". When both parts are long,
  // the result keeps max/2 = 16383 characters and the expression keeps 32767 - 1 - 16383 = 16383.
  const size_t max = MaxEntryLength;  // 32767
  const struct {
    const char* what;
    std::string entry, capped;
  } cases[] = {
      {"short", "1+2" + sep + "3", "1+2" + sep + "3"},
      {"exactly the limit", Repeat("x", max - 3) + sep + "42", Repeat("x", max - 3) + sep + "42"},
      {"long expression, its result kept whole", Repeat("1+", 20000) + "1" + sep + "20001",
       Repeat("1+", 16380) + "1" + sep + "20001"},
      {"long result too: its first half kept", "7" + sep + Repeat("r", 40000),
       "7" + sep + Repeat("r", max / 2)},
      {"both long", Repeat("e", 40000) + sep + Repeat("r", 40000),
       Repeat("e", max - 1 - max / 2) + sep + Repeat("r", max / 2)},
      {"no separator", Repeat("z", 40000), Repeat("z", max)},
      {"characters, not bytes, and none cut in two", Repeat("\xC3\xA4", 40000) + sep + "3",
       Repeat("\xC3\xA4", max - 2) + sep + "3"},
      {"a further separator belongs to the result", Repeat("e", 40000) + sep + "1" + sep + "2",
       Repeat("e", max - 4) + sep + "1" + sep + "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string capped = CapEntryLength(c.entry);
    EXPECT_TRUE(capped == c.capped) << capped.size() << " bytes, expected " << c.capped.size();
  }

  // A pasted block: every line is cut on its own, the short ones stay.
  const std::string pasted = kMarker + "\r\n" + Repeat("9", 3000000) + "\r\n1+1" + sep + "2\r\n";
  // The 3,000,000-character line is cut to MaxEntryLength on its own, and the short line after it
  // stays whole.
  const auto entries = ParseClipboardText(pasted);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0], Repeat("9", max));
  EXPECT_EQ((*entries)[1], "1+1" + sep + "2");
}

TEST(ClipboardEntries, SelectionAfterDelete) {
  const struct {
    int focused, newCount, expected;
  } cases[] = {{-1, 5, -1}, {2, 5, 2}, {4, 4, 3}, {7, 2, 1}, {0, 0, -1}, {3, 0, -1}};
  // A focus of -1 stays -1, and so does any focus once the list is empty. A focus past the new end
  // moves to the last row, so 7 with 2 left gives 1.
  for (const auto& c : cases)
    EXPECT_EQ(SelectionAfterDelete(c.focused, c.newCount), c.expected)
        << c.focused << " " << c.newCount;
}

}  // namespace

// Foreign text gives its non-blank lines. Our own text gives only the expressions, bottom entry
// first, and drops the blank one.
TEST(ClipboardEntries, PastedLinesAreTheNonBlankLinesOrOurEntriesExpressions) {
  const std::string ours =
      BuildClipboardText({MakeEntry("3*3", "9"), MakeEntry("  ", "0"), MakeEntry("1+1", "2")});
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"1+1\n2+2\r\n\r\n3+3\r", {"1+1", "2+2", "3+3"}},
      {"  \n\t\n", {}},
      {"7*6", {"7*6"}},
      // Bottom entry first, so that entering them keeps the order copied.
      {ours, {"1+1", "3*3"}},
      {std::string(ClipboardMarker) + "\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PastedLines(c.text), c.lines);
  }
}
