// Completion while typing: which word the caret ends, which names it may
// become (the engine's own table, the catalog's constants, the variables),
// and what accepting one makes of the line.
#include "Completion.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Calculator.h"
#include "IniFile.h"
#include "Parser10Routines.h"
#include "TestSupport.h"

namespace {

using List = std::vector<std::string>;

// Each test gets its own calculator over a host that does nothing, and asks for completions
// against that calculator's parser and variables.
class CompletionTest : public ::testing::Test {
 protected:
  // The decimal comma here makes item values show with ',' (2.5 becomes "2,5"). Caption is left
  // unset, and one test sets its own.
  TCompletionSources Sources() const {
    TCompletionSources s;
    s.Parser = &calc_.pParser;
    s.Vars = &calc_.Vars;
    s.DecimalSeparator = ',';
    return s;
  }
  // Asks for completions with the caret at any position. AtEnd puts the caret behind the last
  // character.
  TCompletion At(const std::string& text, size_t caret) const {
    return Complete(text, caret, Sources());
  }
  TCompletion AtEnd(const std::string& text) const { return At(text, text.size()); }
  // Returns the names in the order Complete returns them. Tests compare whole lists, so the order
  // counts.
  List Names(const std::string& text) const {
    List names;
    for (const TCompletionItem& item : AtEnd(text).Items) names.push_back(item.Name);
    return names;
  }
  // Returns the first item whose name matches exactly, with letter case counting, or nullopt.
  std::optional<TCompletionItem> Find(const std::string& text, const std::string& name) const {
    for (const TCompletionItem& item : AtEnd(text).Items)
      if (item.Name == name) return item;
    return std::nullopt;
  }

  // host_ is declared before calc_ so that it exists when calc_ is constructed from it.
  NoHost host_;
  TCalculator calc_{host_};
};

// The expected lists are in alphabetical order that ignores letter case, as "pn" between "PI" and
// "POWER" shows.
TEST_F(CompletionTest, OffersTheNamesTheWordBeginsWithInAnyLetterCase) {
  const struct {
    const char* text;
    List names;
  } cases[] = {
      {"SQ", {"SQR", "SQRT"}},
      {"sq", {"SQR", "SQRT"}},
      {"2*sQ", {"SQR", "SQRT"}},
      {"MAX(1;LO", {"LOG10", "LOG2", "LOGN"}},
      {"(ARC", {"ARCTAN"}},  // ARCSIN, ARCCOS, ARCCOT only with the extended set
      {"P", {"PH", "PI", "pn", "POWER"}},
      {"F", {"F", "FLOOR"}},  // the constant F (Faraday) is no name that ends the word
      {"RA", {"RANDOM"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(c.text), c.names) << c.text;
}

// Covered: empty text, numbers (also with exponents or letters after them), an operator or bracket
// before the caret, a word that already is a whole name in either case, unknown words, words after
// a '$' command, and a caret behind a space.
TEST_F(CompletionTest, NothingForDigitsCompleteNamesUnknownWordsOrCommands) {
  for (const char* text : {"", "1", "12", "1E", "1.5E", "7DI", "2+", "SIN(", "SQR", "sqrt", "PI",
                           "X", "a", "XYZ", "$def SQ", "  $SQ", "SQ "})
    EXPECT_TRUE(AtEnd(text).Items.empty()) << '"' << text << '"';
}

// The word is only the two letters before the caret, and the "+1" behind it does not count. A
// caret beyond the end of the text gives no items and does not fail.
TEST_F(CompletionTest, TheCaretMustStandBehindTheWord) {
  EXPECT_TRUE(At("SQ", 1).Items.empty()) << "inside the word";
  EXPECT_TRUE(At("SQ+1", 0).Items.empty());
  const TCompletion c = At("SQ+1", 2);  // behind the word, something after it
  EXPECT_EQ(c.Items.size(), 2u);
  EXPECT_EQ(c.Word, (TCompletionWord{0, 2}));
  EXPECT_TRUE(At("SQ", 9).Items.empty()) << "a caret past the text";
}

// The offered names must follow the engine's current setting each time it is switched.
TEST_F(CompletionTest, ExtendedNamesOnlyWhileTheEngineHasThem) {
  EXPECT_EQ(Names("HY"), List{});
  EXPECT_EQ(Names("ARC"), List{"ARCTAN"});
  calc_.SetExtendedFunctions(true);
  EXPECT_EQ(Names("HY"), List{"HYPOT"});
  EXPECT_EQ(Names("ARC"), (List{"ARCCOS", "ARCCOT", "ARCOSH", "ARCSIN", "ARCTAN"}));
  calc_.SetExtendedFunctions(false);
  EXPECT_EQ(Names("HY"), List{});
}

// For each entry of the function table, ever longer prefixes are tried until the function is
// offered. n stops short of the full name, because a complete name offers nothing.
TEST_F(CompletionTest, EveryFunctionOfTheEngineIsOfferedWithItsPattern) {
  calc_.SetExtendedFunctions(true);
  for (const p10::FunctionEntry& f : p10::Functions) {
    const std::string name = f.name;
    // A first letter that is a variable's whole name ("A", "C") offers
    // nothing; the first two letters then do.
    std::optional<TCompletionItem> item;
    for (size_t n = 1; n < name.size() && !item; ++n) item = Find(name.substr(0, n), name);
    ASSERT_TRUE(item) << name;
    EXPECT_EQ(item->Kind, TCompletionKind::Function);
    // Text is the call pattern from the table, and Insert is the name with an opening bracket.
    EXPECT_EQ(item->Text, f.pattern);
    EXPECT_EQ(item->Insert, name + "(");
  }
}

TEST_F(CompletionTest, DescriptionsAreTheCatalogsCaptionsAsShownNow) {
  const std::optional<TCompletionItem> logn = Find("LO", "LOGN");
  ASSERT_TRUE(logn);
  EXPECT_EQ(logn->Text, "LOGN(a,b)");
  EXPECT_EQ(logn->Description, "LOGN(Basis,x)");

  const std::optional<TCompletionItem> pn = Find("p", "pn");
  ASSERT_TRUE(pn);
  EXPECT_EQ(pn->Kind, TCompletionKind::Constant);
  EXPECT_EQ(pn->Description, "Normdruck (Pa)");
  EXPECT_EQ(pn->Value, "101325");
  EXPECT_EQ(pn->Insert, "101325");

  // The Caption callback gives each catalog item's description. Only the item named "miLogN"
  // changes here, so only LOGN's description follows it. LOGN is the third of the three "LO"
  // names.
  TCompletionSources translated = Sources();
  translated.Caption = [](const TCatalogItem& item) {
    return std::string(item.Name) == "miLogN" ? "LOGN(base,x)" : std::string(item.Caption);
  };
  const TCompletion again = Complete("LO", 2, translated);
  ASSERT_EQ(again.Items.size(), 3u);
  EXPECT_EQ(again.Items[2].Description, "LOGN(base,x)");
}

TEST_F(CompletionTest, ConstantsAndVariablesCarryTheirValuesInTheNumberFormat) {
  calc_.SetVariable("Rate", 2.5L);
  calc_.SetVariable("RADIUS", 0.125L);
  // "ra" matches "Rate" whatever the case, and Name keeps the spelling used when it was set. The
  // variable sorts among the engine's names by the same order that ignores letter case.
  const std::optional<TCompletionItem> rate = Find("ra", "Rate");
  ASSERT_TRUE(rate) << "the spelling the user gave it";
  EXPECT_EQ(rate->Kind, TCompletionKind::Variable);
  EXPECT_EQ(rate->Value, "2,5");
  EXPECT_EQ(rate->Insert, "Rate");
  EXPECT_EQ(Names("ra"), (List{"RADIUS", "RANDOM", "Rate"}));

  const std::optional<TCompletionItem> pi = Find("P", "PI");
  ASSERT_TRUE(pi);
  EXPECT_EQ(pi->Value, "3,14159265358979");
  EXPECT_EQ(Names("g"), (List{"g", "gn"})) << "a constant's symbol is no name of the engine's";
  const std::optional<TCompletionItem> gn = Find("g", "gn");
  ASSERT_TRUE(gn) << "an expression as insert text is calculated for its value";
  // Value is the calculated result in the number format with a comma. Insert keeps the catalog's
  // expression with its full stop.
  EXPECT_EQ(gn->Value, "6,6726E-11");
  EXPECT_EQ(gn->Insert, "6.6726*10^(-11)");

  // A variable removed from the engine is gone, even while the array still lists it.
  calc_.Calculate("$clearvar rate");
  EXPECT_EQ(Names("ra"), (List{"RADIUS", "RANDOM"}));
}

// Each case gives: text, caret, name to accept, expected text, and caret after. In "2*sq" at 4,
// SQRT replaces "sq" to give "2*SQRT(" with the caret at 2 + 5 = 7. An opening bracket already
// behind the word is not doubled.
TEST_F(CompletionTest, AcceptingReplacesTheTypedWordOnly) {
  const struct {
    const char* text;
    size_t caret;
    const char* name;
    const char* result;
    size_t caretAfter;
  } cases[] = {
      {"2*sq", 4, "SQRT", "2*SQRT(", 7},  {"sq+1", 2, "SQRT", "SQRT(+1", 5},
      {"sq(4)", 2, "SQRT", "SQRT(4)", 5},  // the bracket there is used
      {"1+p", 3, "PI", "1+PI", 4},        {"p*2", 1, "pn", "101325*2", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TCompletion completion = At(c.text, c.caret);
    const TCompletionItem* item = nullptr;
    for (const TCompletionItem& i : completion.Items)
      if (i.Name == c.name) item = &i;
    ASSERT_TRUE(item);
    const TCompletionResult r = AcceptCompletion(c.text, completion.Word, *item);
    EXPECT_EQ(r.Text, c.result);
    EXPECT_EQ(r.Caret, c.caretAfter);
  }
}

// The prefixes are every single letter plus the first two letters of each function name, and the
// set drops repeats.
TEST_F(CompletionTest, WhatAcceptingGivesCompilesOnceItsArgumentsAreThere) {
  calc_.SetExtendedFunctions(true);
  calc_.SetVariable("Rate", 2);
  std::set<std::string> prefixes;
  for (char c = 'A'; c <= 'Z'; ++c) prefixes.insert(std::string(1, c));
  for (const p10::FunctionEntry& f : p10::Functions) prefixes.insert(std::string(f.name, 2));
  size_t offered = 0;
  for (const std::string& prefix : prefixes) {
    const TCompletion completion = AtEnd(prefix);
    for (const TCompletionItem& item : completion.Items) {
      ++offered;
      std::string text = AcceptCompletion(prefix, completion.Word, item).Text;
      // A two-argument function gets "2,8)" and any other function gets "1)". PrepareExpression
      // then converts the text before SetExpression must accept it.
      if (item.Kind == TCompletionKind::Function)
        text += calc_.pParser.TwoArgFunctions().Find(item.Name) ? "2,8)" : "1)";
      const std::string prepared = PrepareExpression(text, calc_.pParser.TwoArgFunctions());
      EXPECT_NO_THROW(calc_.pParser.SetExpression(prepared)) << text;
    }
  }
  // There must be more items than functions, so constants or variables came through as well.
  EXPECT_GT(offered, p10::Functions.size()) << "every function, constant and variable came by";
}

// The key first gives the German text, ReplaceTexts swaps it by the key's string, and the English
// language file holds the same key.
TEST(CompletionMessages, TheListsNameIsAMessageAPackageMayTranslate) {
  TMessageTable table;
  SetCompletionMessages(table);
  EXPECT_EQ(table.GetMessageText(kCompletionListKey), "Vervollständigung");
  table.ReplaceTexts({{"completionlist", "Completion"}});
  EXPECT_EQ(table.GetMessageText(kCompletionListKey), "Completion");
  const IniFile english(KV_TEST_DATA "/../../resources/lang/en/langfile.ini");
  EXPECT_EQ(english.ReadString("Consts", kCompletionListKey, ""), "Completion");
}

}  // namespace
