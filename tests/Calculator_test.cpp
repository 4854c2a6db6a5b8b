#include "Calculator.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <stdexcept>
#include <string>

#include "TestSupport.h"

namespace {

struct RoadCase {
  std::string text;
  std::string expression;  // the entry's expression part
  std::string result;
};

class CalculatorRoad : public ::testing::Test {
 protected:
  TEntryParts Run(const std::string& text) {
    auto parts = calc.Calculate(text);
    EXPECT_TRUE(parts.has_value()) << text;
    return parts.value_or(TEntryParts{});
  }
  void Check(const std::vector<RoadCase>& cases) {
    for (const auto& c : cases) {
      const TEntryParts parts = Run(c.text);
      EXPECT_EQ(parts.Expression, c.expression) << c.text;
      EXPECT_EQ(parts.Result, c.result) << c.text;
      EXPECT_EQ(parts.IsError, c.result.starts_with("ERROR: ")) << c.text;
    }
  }
  NoHost host;
  TCalculator calc{host};
};

TEST_F(CalculatorRoad, ResultsAndMappedErrors) {
  Check({
      {"1 + 2", "1+2", "3"},
      {"   ", "", "0"},
      {"0.1+0.2", "0.1+0.2", "0.3"},
      {"1/3", "1/3", "0.333333333333333"},
      {"123456789012345678", "123456789012345678", "1.23456789012346E17"},
      {"0.00001", "0.00001", "1E-5"},
      {"1/0", "1/0", "ERROR: Division durch 0"},
      {"LN(0)", "LN(0)", "ERROR: Division durch 0"},
      {"(1+2", "(1+2", "ERROR: Klammer(n) falsch gesetzt"},
      {"1+", "1+", "ERROR: Syntax-Fehler"},
      {"2^3^2", "2^3^2", "ERROR: Syntax-Fehler"},
      {"1\xC2\xA4"
       "2",
       "1_2", "ERROR: Syntax-Fehler"},  // the separator never enters an entry
      {"x", "x", "0"},                  // predefined variable
  });
}

TEST_F(CalculatorRoad, CommasAsDecimalsAndArgumentSeparators) {
  Check({
      {"1,5+1", "1.5+1", "2.5"},
      {"MAX(1,2)", "MAX(1,2)", "2"},
      {"max(1,5;2)", "max(1.5,2)", "2"},
      {"MAX(1,5;2,5)", "MAX(1.5,2.5)", "2.5"},
      {"SIN(0,5)", "SIN(0.5)", "0.479425538604203"},
      {"MAX(1,5,2)", "MAX(1.5.2)", "ERROR: Syntax-Fehler"},
      {"MAX(MIN(1,2),3)", "MAX(MIN(1,2),3)", "3"},
      {"LOGN(2, 8)", "LOGN(2,8)", "3"},
      {"7DIVMAX(1,2)", "7DIVMAX(1,2)", "3"},
      {"MAX((1,5),2)", "MAX((1.5),2)", "2"},
      {"POWER(2;0,5)", "POWER(2,0.5)", "1.4142135623731"},
  });
}

TEST_F(CalculatorRoad, DecimalCommaInResults) {
  calc.Regional.DecimalSeparator = ',';
  Check({{"1,5+1", "1.5+1", "2,5"}, {"1.5", "1.5", "1,5"}, {"2E-5*3", "2E-5*3", "6E-5"}});
}

// Text pasted from several lines (entries copied from the list, for one)
// must never make an entry that holds a line break or a tab.
TEST_F(CalculatorRoad, LineBreaksAndTabsAreBlanks) {
  Check({
      {"1\r\n+\t2\n", "1+2", "3"},
      {"\t", "", "0"},
      {"1,5\t;2", "1.5,2", "ERROR: Syntax-Fehler"},
      // Two of our own entries pasted into the edit line: one error entry.
      {"1+2\xC2\xA4"
       "3\r\n4\xC2\xA4"
       "4",
       "1+2_34_4", "ERROR: Syntax-Fehler"},
  });
  // A command only when the "$" comes first; a line break before it is a blank.
  const TEntryParts parts = Run("\n$date");
  EXPECT_EQ(parts.Expression, "$date");
  EXPECT_TRUE(parts.IsError);
}

TEST_F(CalculatorRoad, EmptyTextDoesNothing) {
  EXPECT_FALSE(calc.Calculate("").has_value());
}

TEST_F(CalculatorRoad, PackageTextsAndTheUnknownFallback) {
  calc.MessageTable.SetMessageText("EZeroDiv", "Division by zero");
  EXPECT_EQ(Run("1/0").Result, "ERROR: Division by zero");

  // An emptied text falls back to EUnknown, without the prefix...
  calc.MessageTable.SetMessageText("ESyntax", "");
  TEntryParts parts = Run("1+");
  EXPECT_EQ(parts.Result, "Unbekannter Fehler");
  EXPECT_TRUE(parts.IsError);
  // ...and to nothing when that is empty too.
  calc.MessageTable.SetMessageText("EUnknown", "");
  EXPECT_EQ(Run("1+").Result, "");
}

template <typename E>
void ExpectEscapes(TCalculator& calc, const std::string& text, const std::string& message) {
  EXPECT_THROW_MSG(calc.Calculate(text), E, message) << text;
}

TEST_F(CalculatorRoad, UnmappedErrorsEscape) {
  ExpectEscapes<EDivByZero>(calc, "5DIV0", "Division durch Null");
  ExpectEscapes<EDivByZero>(calc, "5MOD0", "Division durch Null");
  ExpectEscapes<EInvalidOp>(calc, "0/0", "Ung\xC3\xBCltige Gleitkommaoperation");
  ExpectEscapes<EInvalidOp>(calc, "SQRT(-1)", "Ung\xC3\xBCltige Gleitkommaoperation");
  ExpectEscapes<EOverflow>(calc, "EXP(1000)",
                           "Gleitkomma\xC3\xBC"
                           "berlauf");
  ExpectEscapes<EOverflow>(calc, "1E400",
                           "Gleitkomma\xC3\xBC"
                           "berlauf");  // while compiling
  // The calculator goes on afterwards.
  EXPECT_EQ(Run("2*3").Result, "6");
}

TEST_F(CalculatorRoad, ComplexityAndNestingErrors) {
  std::string nested = "1";
  for (int i = 0; i < 30; ++i) nested = "SIN(" + nested + ")";
  EXPECT_EQ(Run(nested).Result, "ERROR: Zu viele Klammern");
  // A balanced sum seven deep: 64 additions at the deepest level.
  std::string sum = "X";
  for (int i = 0; i < 7; ++i) sum = "(" + sum + "+" + sum + ")";
  EXPECT_EQ(Run(sum).Result, "ERROR: Ausdruck zu komplex");
}

TEST_F(CalculatorRoad, RandomGeneratorCarriesOver) {
  const std::string first = Run("RANDOM(0)").Result;
  const std::string second = Run("RANDOM(0)").Result;
  EXPECT_NE(first, second);
}

TEST(PrepareExpression, BlanksSeparatorAndCommas) {
  const std::pair<std::string, std::string> cases[] = {
      {" 1 , 5 ", "1.5"},
      {"\t1", "\t1"},  // only char 32 is a blank
      {"a\xC2\xA4"
       "b\xC2\xA4",
       "a_b_"},
      {"\xA4", "\xA4"},  // a lone cp1252 byte is no separator in UTF-8 text
      {"max(1,2)", "max(1,2)"},
      {"Max(1,2)", "Max(1,2)"},
      {"ARG(1,2)+INTPOWER(2,3)+POWER(2,2)+LOGN(2,2)+MIN(1,2)",
       "ARG(1,2)+INTPOWER(2,3)+POWER(2,2)+LOGN(2,2)+MIN(1,2)"},
      {"XMAX(1,2)", "XMAX(1.2)"},
      {"SIN(1,2)", "SIN(1.2)"},
      {"(1,2)", "(1.2)"},
      {"MAX(1,2,3)", "MAX(1.2.3)"},
      {"MAX(SIN(1,5),2)", "MAX(SIN(1.5),2)"},
      {"MAX(1,5", "MAX(1,5"},  // unclosed: the engine reports the bracket
      {"1,5)+MAX(2,3)", "1.5)+MAX(2,3)"},
      {"3MODMIN(4,5)", "3MODMIN(4,5)"},
      {"1;2,5", "1,2.5"},
      {";", ","},
      {"", ""},
  };
  const TParser parser;
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(PrepareExpression(text, parser.TwoArgFunctions()), expected) << text;
}

TEST(PrepareExpression, TwoArgumentNamesComeFromTheEngine) {
  // A table without MIN makes its comma a decimal one: no second list decides.
  NameTable<TRoutine> onlyMax;
  onlyMax.Add("MAX", nullptr);  // the comma rule reads names only
  EXPECT_EQ(PrepareExpression("MAX(1,2)+MIN(1,2)", onlyMax), "MAX(1,2)+MIN(1.2)");
  // Every name the engine calls with two arguments keeps its comma.
  const TParser parser;
  for (const auto& entry : parser.TwoArgFunctions().Entries())
    EXPECT_EQ(PrepareExpression(entry.name + "(1,2)", parser.TwoArgFunctions()),
              entry.name + "(1,2)");
}

TEST(PrepareExpression, LongInputStaysLinear) {
  // A megabyte of brackets and commas; must neither recurse nor copy per bracket.
  const std::string text = std::string(500000, '(') + "1,5" + std::string(500000, ')');
  const std::string prepared = PrepareExpression(text, TParser().TwoArgFunctions());
  EXPECT_EQ(prepared.size(), text.size());
  EXPECT_EQ(prepared[500001], '.');
}

}  // namespace

namespace {

// The variables dialog's change of a value: the engine and Vars move
// together, or neither does.
TEST(ChangeVarValue, EngineAndVarsAgreeOrNothingChanges) {
  NoHost host;
  TCalculator calc{host};
  calc.SetVariable("Rate", 2);
  calc.SetVariable("n", 5);
  const auto valueOf = [&](const std::string& text) { return calc.Calculate(text)->Result; };

  calc.ChangeVarValue(0, 0.5L);
  EXPECT_EQ(calc.Vars[0].VarValue, 0.5L);
  EXPECT_EQ(valueOf("rate*4"), "2");
  EXPECT_EQ(calc.Vars[1].VarValue, 5);

  // Beyond double, NaN, and a row of no variable are refused with nothing changed.
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  for (long double refused : {1e400L, -1e400L, nan}) {
    EXPECT_THROW_MSG(calc.ChangeVarValue(0, refused), EOverflow,
                     "Gleitkomma\xC3\xBC"
                     "berlauf");
    EXPECT_EQ(calc.Vars[0].VarValue, 0.5L);
    EXPECT_EQ(valueOf("Rate*4"), "2");
  }
  EXPECT_THROW(calc.ChangeVarValue(2, 1), std::out_of_range);
  ASSERT_EQ(calc.Vars.size(), 2u);
  EXPECT_EQ(valueOf("n"), "5");

  // The largest double is still a value.
  calc.ChangeVarValue(1, DBL_MAX);
  EXPECT_EQ(calc.Vars[1].VarValue, static_cast<long double>(DBL_MAX));
}

}  // namespace
