#include "Cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, CharactersBothWays) {
  const struct {
    std::string ansi, utf8;
  } cases[] = {
      {"abc 123", "abc 123"},
      {"\x80", "\xE2\x82\xAC"},                                  // €
      {"\xA4", "\xC2\xA4"},                                      // ¤, the entry separator
      {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // äöüß
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},                          // Š Ÿ
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined bytes
      {"\xFF", "\xC3\xBF"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.ansi);
  }
}

TEST(Cp1252, TextThatDoesNotFit) {
  for (const char* text : {"\xE6\x97\xA5",         // 日
                           "\xC2\x80",             // U+0080: 80 is €
                           "\xE2\x80",             // cut sequence
                           "a\xA4",                // a lone cp1252 byte is no UTF-8
                           "\xC0\xAF",             // overlong "/"
                           "\xED\xA0\x80",         // surrogate
                           "\xF0\x9F\x98\x80"}) {  // emoji
    EXPECT_FALSE(Utf8ToCp1252(text).has_value()) << text;
  }
}

TEST(Cp1252, FileEdges) {
  // Writing: cp1252 when it fits, else UTF-8 behind a byte-order mark.
  EXPECT_EQ(EncodeFileText("x\xC2\xA4y\xE2\x82\xAC"), "x\xA4y\x80");
  EXPECT_EQ(EncodeFileText("\xE6\x97\xA5\xC2\xA4"), std::string(Utf8Bom) + "\xE6\x97\xA5\xC2\xA4");
  EXPECT_EQ(EncodeFileText(""), "");
  // Reading: the mark decides.
  EXPECT_EQ(DecodeFileText("x\xA4y\x80"), "x\xC2\xA4y\xE2\x82\xAC");
  EXPECT_EQ(DecodeFileText(std::string(Utf8Bom) + "\xE6\x97\xA5"), "\xE6\x97\xA5");
  // "ï»¿" without the rest of a mark is cp1252 text.
  EXPECT_EQ(DecodeFileText("\xEF\xBB"), "\xC3\xAF\xC2\xBB");
  // Round trip of every byte.
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  EXPECT_EQ(EncodeFileText(DecodeFileText(all)), all);
}

TEST(Cp1252, SameTextIgnoresLetterCase) {
  EXPECT_TRUE(SameText("EZeroDiv", "ezerodiv"));
  EXPECT_TRUE(SameText("\xC3\x84nderung", "\xC3\xA4NDERUNG"));  // Änderung
  EXPECT_TRUE(SameText("\xC5\xA0", "\xC5\xA1"));                // Š š
  EXPECT_FALSE(SameText("\xC3\x97", "\xC3\xB7"));               // × is no letter of ÷
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_FALSE(SameText("a", "\xC3\xA1"));
  EXPECT_TRUE(SameText("\xA4x", "\xA4X"));  // invalid bytes compare as themselves
  EXPECT_FALSE(SameText("\xC4", "\xC3\x84"));
}

TEST(Cp1252, FoldTextIsTheFoldOfSameText) {
  // Pairs SameText and the profile files' index must judge alike, whatever the bytes.
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"EZeroDiv", "ezerodiv", true},
      {"\xC3\x84nderung", "\xC3\xA4NDERUNG", true},
      {"\xC5\xB8", "\xC3\xBF", true},  // Ÿ ÿ: another lead byte
      {"\xC5\x92\xC5\xBD", "\xC5\x93\xC5\xBE", true},
      {"\xC3\x97", "\xC3\xB7", false},
      {"\xC3"
       "A",
       "\xC3"
       "a",
       true},  // a lead byte without its pair stands alone
      {"\xC5"
       "Z",
       "\xC5"
       "z",
       true},
      {"\xC3", "\xC3", true},
      {"\xC3", "\xC5", false},
      {"\xE2\x82\xAC"
       "X",
       "\xE2\x82\xAC"
       "x",
       true},
      {"a", "\xC3\xA1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(SameText(c.a, c.b), c.same);
    EXPECT_EQ(FoldText(c.a) == FoldText(c.b), c.same);
    EXPECT_EQ(FoldText(c.a).size(), c.a.size());
  }
}

}  // namespace
