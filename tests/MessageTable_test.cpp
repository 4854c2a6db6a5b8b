/*
 * Tests TMessageTable. SetDefaultMessages fills in eight German messages in a fixed order, and
 * lookups and updates match keys without case. An update keeps the entry's first spelling and
 * position, an unknown key reads as empty, and a new key is appended at the end.
 */
#include "MessageTable.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageTable, DefaultsInOrder) {
  TMessageTable table;
  SetDefaultMessages(table);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"EZeroDiv", "Division durch 0"},
      {"EComplex", "Ausdruck zu komplex"},
      {"EParse", "Fehler beim Parsen"},
      {"ENest", "Zu viele Klammern"},
      {"EBracket", "Klammer(n) falsch gesetzt"},
      {"ESyntax", "Syntax-Fehler"},
      {"EUnknown", "Unbekannter Fehler"},
      {"LngLoadedRestart",
       "Um die \xC3\x84nderungen wirksam zu machen, muss das Programm neugestartet werden."},
  };
  ASSERT_EQ(table.Entries().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.Entries()[i].Key, expected[i].first);
    EXPECT_EQ(table.Entries()[i].Text, expected[i].second);
  }
}

TEST(MessageTable, KeysIgnoreLetterCase) {
  TMessageTable table;
  SetDefaultMessages(table);
  EXPECT_EQ(table.GetMessageText("ezerodiv"), "Division durch 0");

  table.SetMessageText("ESYNTAX", "Syntaxfehler");
  EXPECT_EQ(table.Entries().size(), 8u);
  EXPECT_EQ(table.Entries()[5].Key, "ESyntax");  // the first spelling stays
  EXPECT_EQ(table.GetMessageText("ESyntax"), "Syntaxfehler");

  // Setting an empty text changes the entry in place rather than removing it.
  table.SetMessageText("EParse", "");
  EXPECT_EQ(table.GetMessageText("eparse"), "");
  EXPECT_EQ(table.Entries().size(), 8u);
}

TEST(MessageTable, NewKeyAppendsAndMissingKeyIsEmpty) {
  TMessageTable table;
  SetDefaultMessages(table);
  EXPECT_EQ(table.GetMessageText("ENoSuchKey"), "");
  table.SetMessageText("ENew", "neu");
  ASSERT_EQ(table.Entries().size(), 9u);
  EXPECT_EQ(table.Entries().back().Key, "ENew");
  EXPECT_EQ(table.GetMessageText("enew"), "neu");
}

}  // namespace
