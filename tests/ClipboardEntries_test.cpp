#include "ClipboardEntries.h"

#include <gtest/gtest.h>

namespace {

const std::string kMarker(ClipboardMarker);

TEST(ClipboardEntries, TextHasTheMarkerAndCrLfAfterEveryLine) {
  EXPECT_EQ(BuildClipboardText({}), kMarker + "\r\n");
  EXPECT_EQ(BuildClipboardText({"1+2\xC2\xA4" "3", ""}), kMarker + "\r\n1+2\xC2\xA4" "3\r\n\r\n");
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseClipboardText(c.text), c.entries);
  }
  const std::vector<std::string> entries{"x\xC2\xA4y", "$def a 1\xC2\xA4" "Done"};
  EXPECT_EQ(ParseClipboardText(BuildClipboardText(entries)), entries);
}

TEST(ClipboardEntries, HtmlTableEscapesItsCells) {
  EXPECT_EQ(BuildClipboardHtml({"1<2\xC2\xA4" "a&b"}),
            "<meta charset=\"utf-8\">\n<table>\n<tr><td>1&lt;2</td><td>a&amp;b</td></tr>\n"
            "</table>\n");
}

TEST(ClipboardEntries, SelectionAfterDelete) {
  const struct {
    int focused, newCount, expected;
  } cases[] = {{-1, 5, -1}, {2, 5, 2}, {4, 4, 3}, {7, 2, 1}, {0, 0, -1}, {3, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(SelectionAfterDelete(c.focused, c.newCount), c.expected)
        << c.focused << " " << c.newCount;
}

}  // namespace
