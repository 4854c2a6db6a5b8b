// The compiler's work grows with the text, whatever the text: long random
// texts of the expression language (and one a user sent) are compiled or
// refused with a bounded number of recognisers per character, and with the
// same answer the literal candidate search gives.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "CompileOutcome.h"
#include "P10Build.h"
#include "Parser10.h"
#include "RandomExpressionText.h"

namespace {

const CompileOptions kFormats[] = {{true, '.'}, {false, ','}};

// What the compiler does, and the recognisers it ran on ranges not met before.
std::pair<std::string, size_t> CountedOutcome(const TParser& p, const std::string& text,
                                              const CompileOptions& format) {
  size_t recognitions = 0;
  CompileOptions counted = format;
  counted.recognitions = &recognitions;
  return {CompileOutcome(p, text, counted), recognitions};
}

// The same with every outcome the search asked for, remembered ones too.
struct Steps {
  std::string outcome;
  size_t recognitions = 0, lookups = 0;
};
Steps CountedSteps(const TParser& p, const std::string& text, const CompileOptions& format) {
  Steps steps;
  CompileOptions counted = format;
  counted.recognitions = &steps.recognitions;
  counted.lookups = &steps.lookups;
  steps.outcome = CompileOutcome(p, text, counted);
  return steps;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The text as the calculator hands it over: blanks gone and, since it holds
// ";", every "," a decimal point and every ";" an argument comma.
std::string AsCompiled(const std::string& typed) {
  std::string s;
  for (char c : typed) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    s += c == ',' ? '.' : c == ';' ? ',' : c;
  }
  return s;
}

// A literal beyond the double range sits in a bracket, the whole text is one
// call, and it took a minute to refuse: every range around the literal was
// searched the slow way.
TEST(CompileBound, LongRandomTextFromAUserIsRefusedWithBoundedWork) {
  const std::string text = AsCompiled(ReadFile(KV_TEST_DATA "/compile/random-23k.txt"));
  const std::string message = ReadFile(KV_TEST_DATA "/compile/random-23k.message");
  ASSERT_GT(text.size(), 20000u);
  ASSERT_EQ(message.rfind("Error parsing expression:\r", 0), 0u);
  TParser p;
  for (const CompileOptions& format : kFormats) {
    size_t recognitions = 0;
    CompileOptions counted = format;
    counted.recognitions = &recognitions;
    try {
      OperationRecord* list = BuildOperationList(text, p.VariableTable(), p.OneArgFunctions(),
                                                 p.TwoArgFunctions(), counted);
      ReleaseProgram(list, p.VariableTable());
      ADD_FAILURE() << "compiled";
    } catch (const ESyntaxError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    EXPECT_LE(recognitions, 8 * text.size());
  }
}

// Held-out texts (the bench uses other seeds), up to the edit line's length,
// in both number formats: with a decimal comma their full stops make them
// syntax errors, and the search used to try the inner text of (A)*(B) and
// all its parts, 20 recognisers per character.
TEST(CompileBound, RandomTextsTakeWorkInProportionToTheirLength) {
  TParser p;
  for (const CompileOptions& format : kFormats) {
    for (uint64_t seed = 9001; seed < 9013; ++seed) {
      const std::string text = RandomExpressionText(seed).Make(seed % 2 ? 32767 : 8000);
      const auto [outcome, recognitions] = CountedOutcome(p, text, format);
      EXPECT_LE(recognitions, 8 * text.size())
          << "seed " << seed << (format.pascalNumberformat ? "" : " with a decimal comma") << ": "
          << outcome.substr(0, 60);
    }
  }
}

std::string Repeated(const std::string& head, const std::string& unit, size_t length) {
  std::string s = head;
  while (s.size() + unit.size() <= length) s += unit;
  return s;
}

// Texts built to be slow, each as long as the edit line takes. Operators
// without operands were refused only after six recognisers per character,
// most of them refusals the quick search makes at its first look.
TEST(CompileBound, LongBuiltTextsTakeAFewRecognisersPerCharacter) {
  const std::pair<const char*, const char*> kTexts[] = {
      {"1", "-1"},    {"1", "+1"},           {"1", "*1"},    {"1", "/1"},
      {"7", "DIV2"},  {"X", "+1-Y*2/A-B"},   {"-1", "--1"},  {"(X)", "*(X)"},
      {"1", "+-*/^"}, {"SIN(X)", "+SIN(X)"}, {"E", "-1*E"},  {"1", ",-1"},
      {"", "(1)(1)"}, {"SIN(X)", ")*(X"},    {"(1", ")+(1"},
  };
  TParser p;
  for (const CompileOptions& format : kFormats) {
    for (const auto& [head, unit] : kTexts) {
      const std::string text = Repeated(head, unit, 32767);
      const auto [outcome, recognitions] = CountedOutcome(p, text, format);
      EXPECT_LE(recognitions, 3 * text.size())
          << head << unit << "..." << (format.pascalNumberformat ? "" : " with a decimal comma")
          << ": " << outcome.substr(0, 60);
    }
  }
}

// Literals beyond the double range make every range around them take the
// literal way. Random texts with a few of them took minutes to refuse (each
// bracket beside another was searched from every start), and one met at the
// end of a chain unwound the whole recursion.
TEST(CompileBound, TextsWithOverflowingLiteralsTakeWorkInProportionToTheirLength) {
  std::vector<std::string> texts;
  for (uint64_t seed = 9101; seed < 9107; ++seed) {
    texts.push_back(RandomExpressionText(seed, true).Make(seed % 2 ? 32767 : 16000));
    texts.push_back(WithOverflowAtBracketLevel(RandomExpressionText(seed).Make(32767), 32767));
  }
  TParser p;
  for (const CompileOptions& format : kFormats) {
    for (const std::string& text : texts) {
      const Steps steps = CountedSteps(p, text, format);
      EXPECT_LE(steps.recognitions, 8 * text.size())
          << text.substr(0, 60) << (format.pascalNumberformat ? "" : " with a decimal comma");
      EXPECT_LE(steps.lookups, 16 * text.size())
          << text.substr(0, 60) << (format.pascalNumberformat ? "" : " with a decimal comma")
          << ": " << steps.outcome.substr(0, 60);
    }
  }
}

// Built to be slow, as long as the edit line takes: a literal met last (or,
// after a slip at the end, not at all), at the start of a bracket's chain,
// in brackets side by side, in decimal-comma arguments, as an exponent.
TEST(CompileBound, LongBuiltTextsWithOverflowingLiteralsTakeAFewStepsPerCharacter) {
  struct Built {
    const char *head, *unit, *tail;
  };
  const Built kTexts[] = {
      {"1", "+1", "+1E400"},
      {"1", "+1", "+1E400;"},
      {"(1", "-1", "-1E400)*"},
      {"(1E400", "-1", ")*"},
      {"1+*", "+1", "+1E400"},
      {"", "(1E+4000)*", "2"},
      {"1E400", "*(X)", ""},
      {"1", ",5E+400,-1", ""},
      {"", "MAX(1E355,)()+", "1"},
      {"(", "1E4933-", "1)"},
      {"1", "*2^99999999999999999999", ""},
      {"", "(1E400)(1)", ""},
      {"", "(1+1.8E308)+", "1"},
      {"-1E400", "--1E400", ""},
      // Found by the fuzzer: the search never gets past the stray ";", yet
      // the chain was settled ahead, literals and all.
      {"RND(1;1E+4000)", "*(1E+4000)", ""},
      // Found by the fuzzer too: "+" after the variable E may split a sum,
      // and the quick way tried every such candidate's right operand from
      // every start.
      {"X", "/E+400^2^3-1", ""},
      {"X", "/E+4^2^3-1", ""},
  };
  TParser p;
  for (const CompileOptions& format : kFormats) {
    for (const auto& [head, unit, tail] : kTexts) {
      const std::string text = Repeated(head, unit, 32767 - std::strlen(tail)) + tail;
      const Steps steps = CountedSteps(p, text, format);
      // The most, about 20, for brackets side by side that a decimal comma
      // makes syntax errors: each range from inside one into the next holds
      // a literal that may raise before its ")", so it is searched.
      EXPECT_LE(steps.lookups, 24 * text.size())
          << head << unit << "..." << tail
          << (format.pascalNumberformat ? "" : " with a decimal comma") << ": "
          << steps.outcome.substr(0, 60);
    }
  }
}

// A literal that may overflow makes the ranges around it take the literal
// way, so that the overflow arises exactly when the literal would be met;
// a bracket whose entries meet none is settled and searched the quick way.
TEST(CompileBound, RiskyLiteralsRaiseExactlyWhereTheLiteralSearchMeetsThem) {
  TParser p;
  // In the last ones the literal search meets E+400 only on a way that fails,
  // so that no quick search would raise.
  std::vector<std::string> texts = {
      "X/E+400^2^3",
      "(X/E+400^2^3)+1",
      "MAX(X/E+400^2^3,1)",
      "SIN((1-X/E+400^2^3))",
      "(0.5/E+360)*2",
      "X/E+360-1",
      "MAX(E+400,1)",
      "MAX(1,(E+400))",
      "SIN(X/E+400)+1",
      "(2^99999999999999999999)+1",
      "((1E999))",
      "MAX((1/E+400),2)*3",
      "(X*E+400)-(E+400)",
      "SIN((E+400))+(1/E+400)",
      "MAX(1,5E+400,2)",
      "(1,5E+400)",
      "((E+360)^(1E20))",
      "-(E+400)^2",
      "MAX(MAX(1,E+400),1E500)",
      "(1E400-1)*(X/E+400)",
      // The exponent is met inside a bracket that raised nothing through
      // its entry; the long chain around it must not be searched ahead.
      "(/()/()-1-/()/()-/()^1E19/9-/()/()-1-1-/())",
      // A bracket beside another (or inside one that is): "(" of one and ")"
      // of the other make a call whose arguments split the overflowing
      // literal off, which the bracket's own entries never do.
      "MAX(1E355,)()",
      "MAX(1E355,)*(2)",
      "1+(MAX(1E355,)(2))",
      "(MAX(1E355,))*((2))",
      "SIN(.MOD.E+400MOD1E400^)1,5()",
      // Texts closing a bracket they did not open, with the literal before
      // or after that bracket.
      "(2)(1E400)",
      "(1E400)(2)",
      "(1)*(2)(1E400)",
      "SIN(1)(1E400)",
      "MAX(1,2)(1E400,)",
      "MAX(1E400,2)(1,)",
      "(1-1E400)(2)",
      "(1)-(1E400-1)-(2)",
      // Stray characters before or after the literal.
      "RND(1;1E+4000)*(1E+4000)*(2)",
      "(1E400;)",
      "(;1E400)",
      ";1E400",
      "SIN(1)(2#1E400)",
      "MAX(1E400,\xff)",
      // A literal followed by anything but an operator, a comma or ")" is
      // never a range of its own; one cut at a comma inside it is.
      "1E400X+1",
      "(1E400E)+1",
      "1E400.5*2",
      "MAX(5,1E400;)",
      "2^1E19#",
      "MAX(99999999999999999999999999999999999999999999999999999999999999999999999999999"
      "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "99999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "99999999999999999999999999999999999999999999999999999999999999999999999999999999,5;)",
      // A slip after a chain, and chains settled from the inside.
      "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1E400;",
      "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1E400",
      "(1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1E400)*",
      "1E400*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2",
      "2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2*2/1E400",
      "2/2/2/2/2/2/2/2/2/2/2/2/2/2/2/2/2/2/2/2+1E400+",
      // Literals of 10^309 and more, read without their digits, and ones
      // just around the double range.
      "1.8E308",
      "1.7976931348623157E308",
      "0.0001E312",
      "0.0001E313",
      "000100E306",
      "1E-400",
      "0E99999",
      "(1,8E308)",
      "((((((((((((((((((1E400))))))))))))))))))",
  };
  // Chains long enough to be settled from the inside, around a literal that
  // may raise: at the tail, at the head, in a link of its own, after a comma
  // that may end a literal, in a call's second argument.
  for (const auto& [head, unit, tail] : std::initializer_list<std::array<const char*, 3>>{
           {"1", "+1", "+1E400"},
           {"1E400", "+1", ""},
           {"(1E400)", "+1", ""},
           {"1", "+1", "+1E400+1;"},
           {"1", "*2", "/1E400"},
           {"1", "-(1)", "-1E400"},
           {"1", ",-1", ",-1E400"},
           {"1", ",+1", ",+1E400"},
           {"MAX(1,5", "-1,5", "-1E400,5)"},
           {"MAX(1E400,5", "-1,5", ")"},
       })
    texts.push_back(std::string(head) + Repeated("", unit, 24 * std::strlen(unit)) + tail);
  // And random texts, short enough for the literal way, with literals beyond
  // the range here and there.
  for (uint64_t seed = 7001; seed < 7200; ++seed) {
    texts.push_back(RandomExpressionText(seed, true).Make(500));
    texts.push_back(WithOverflowAtBracketLevel(RandomExpressionText(seed).Make(400), 400));
  }
  for (const CompileOptions& format : kFormats) {
    CompileOptions literal = format;
    literal.literalSearch = true;
    for (const std::string& text : texts)
      ASSERT_EQ(CompileOutcome(p, text, format), CompileOutcome(p, text, literal))
          << text << (format.pascalNumberformat ? "" : " with a decimal comma");
  }
}

}  // namespace
