// The compiler and its recognisers: what text means what, which text fails
// with which error, and the shape of the compiled list.
#include "P10Build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "CompileOutcome.h"
#include "Parser10.h"

namespace {

// Compiles text in a fresh parser (with X = 0 unless set) and evaluates it.
long double Eval(const std::string& text, double x = 0) {
  // A fresh parser per call keeps one case's settings out of the next; X defaults to 0, which is
  // why texts such as X*-2 evaluate to 0.
  TParser p;
  p.X = x;
  p.SetExpression(text);
  return p.Value();
}

// Compiles text and returns the class name and message of what it raised.
std::pair<std::string, std::string> CompileError(TParser& p, const std::string& text) {
  // Handlers are tried in order, so the named classes must stay ahead of the Exception handler,
  // which would otherwise take any of them deriving from it and report typeid's
  // implementation-defined name.
  try {
    p.SetExpression(text);
  } catch (const ESyntaxError& e) {
    return {"ESyntaxError", e.Message()};
  } catch (const EExpressionHasBlanks& e) {
    return {"EExpressionHasBlanks", e.Message()};
  } catch (const EExpressionTooComplex& e) {
    return {"EExpressionTooComplex", e.Message()};
  } catch (const ETooManyNestings& e) {
    return {"ETooManyNestings", e.Message()};
  } catch (const EMissMatchingBracket& e) {
    return {"EMissMatchingBracket", e.Message()};
  } catch (const EOverflow& e) {
    return {"EOverflow", e.Message()};
  } catch (const EInvalidOp& e) {
    return {"EInvalidOp", e.Message()};
  } catch (const Exception& e) {
    return {typeid(e).name(), e.Message()};
  }
  return {"none", ""};
}

std::pair<std::string, std::string> CompileError(const std::string& text) {
  TParser p;
  return CompileError(p, text);
}

// Follows Next from the head until null, so the kinds come out in the order the list holds them.
std::vector<uint8_t> Kinds(const TParser& p) {
  std::vector<uint8_t> kinds;
  for (const OperationRecord* r = p.OperationList(); r; r = r->Next) kinds.push_back(r->Kind);
  return kinds;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

struct ValueCase {
  const char* text;
  long double value;
};

TEST(P10Build, PrecedenceGroupingAndLiterals) {
  const long double pi = 3.141592653589793L;
  // -2^2 giving -4 shows negation applies after the power, 2*3^2 is 18 rather than 36, and
  // 7DIV2DIV2 is (7 DIV 2) DIV 2 = 3 DIV 2 = 1.
  const ValueCase cases[] = {
      {"1+2", 3},
      {" 1+2 ", 3},
      {"1-2-3", -4},
      {"1+2+3", 6},
      {"2*3/4", 1.5},
      {"3*5DIV2", 6},
      {"3*5MOD2", 3},
      {"7DIV2DIV2", 1},
      {"(7DIV2)DIV2", 1},
      {"(2^3)^2", 64},
      {"2^(3^2)", 512},
      {"-2^2", -4},
      {"2^-1", 0.5},
      {"-PI", -pi},
      {"pi", pi},
      {"X--5", 5},
      {"X*-2", 0},
      {"E5", 0},
      {"E+1", 0},
      {".", 0},
      {"-.", 0},
      {"(E+1)*2", 0},
      {"MAX(1,2)", 2},
      {"MAX(MIN(1,2),3)", 3},
      {"((((3))))", 3},
      {"1E+5+1", 100001},
      {"X-1E-5", -1E-5},
      {"8/2/2", 2},
      {"2*3^2", 18},
      {"-X*3", 0},
      {"X++5", 5},
      {"7mod3", 1},
      {"1.5E3", 1500},
      {"+5", 5},
      {"SIN(7DIV2)DIV2", 0},
      {"MAX(1,-2)", 1},
      {"10-2*3", 4},
      {"2*3-10", -4},
      {"(1+2)*(3+4)", 21},
      {"-(2+3)", -5},
      {"SQRT(16)+1", 5},
      {"1E-400", 0},
      {"0000012", 12},
      {"-3MOD2", -1},
  };
  // The tolerance is 1e-12 of the expected value but never below 1e-12 absolute, so small results
  // such as -1E-5 are held to 1e-12.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(static_cast<double>(Eval(c.text)), static_cast<double>(c.value),
                1e-12 * std::max(1.0, std::fabs(static_cast<double>(c.value))));
  }
  // Compared exactly: the expected value is the double product M_PI*M_PI widened to long double,
  // so the result must equal that double.
  EXPECT_EQ(Eval("-PI^2"), -(static_cast<long double>(M_PI * M_PI)));
  // A variable named like an exponent literal is never read: E5 stays 0.
  TParser p;
  p.DefineVariable("E5", 7);
  p.SetExpression("E5");
  EXPECT_EQ(p.Value(), 0);
  // E+1+X is E+(1+X) with the variable E.
  p.E = 2;
  p.X = 3;
  p.SetExpression("E+1+X");
  EXPECT_EQ(p.Value(), 6);
}

TEST(P10Build, RefusedTextsAndTheirMessages) {
  const struct {
    const char* text;
    const char* cls;
    const char* message;
  } cases[] = {
      {"1 + 2", "EExpressionHasBlanks", "Expression has blanks"},
      {"SIN X", "EExpressionHasBlanks", "Expression has blanks"},
      {"   ", "ESyntaxError", "Error parsing expression:\r"},
      {"(1+2", "EMissMatchingBracket", "Missing brackets in expression (\")\")"},
      {"1+2)", "EMissMatchingBracket", "Missing brackets in expression (\"(\")"},
      {"((1+2) (", "EExpressionHasBlanks", "Expression has blanks"},  // blanks come first
      {"FOO", "ESyntaxError", "Error parsing expression:\rFOO"},
      {"foo+1", "ESyntaxError", "Error parsing expression:\rFOO\r1"},
      {")1+2(", "ESyntaxError", "Error parsing expression:\r \r2("},
      {"2^3^2", "ESyntaxError", "Error parsing expression:\r2^3\r2"},
      {"X*-Y", "ESyntaxError", "Error parsing expression:\rX\r-Y"},
      {"+X", "ESyntaxError", "Error parsing expression:\r+X"},
      {"2PI", "ESyntaxError", "Error parsing expression:\r2PI"},
      {"SINX", "ESyntaxError", "Error parsing expression:\rSINX"},
      {"MAX(1)", "ESyntaxError", "Error parsing expression:\rMAX(1)"},
      {"SIN(1,2)", "ESyntaxError", "Error parsing expression:\r1,2\r "},
      {"2(3)", "ESyntaxError", "Error parsing expression:\r2(3)"},
      {"-FOO", "ESyntaxError", "Error parsing expression:\rFOO\r "},
      {"1E400", "EOverflow", "Gleitkommaüberlauf"},
      {"X+1E400", "EOverflow", "Gleitkommaüberlauf"},
      {"2^1E19", "EInvalidOp", "Ungültige Gleitkommaoperation"},
  };
  // Inner blanks are refused before brackets are matched, as ((1+2) ( shows; blanks only at the
  // ends are not, so three blanks fail as an empty syntax error. Syntax messages append pieces of
  // the text, each after a carriage return.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto [cls, message] = CompileError(c.text);
    EXPECT_EQ(cls, c.cls);
    EXPECT_EQ(message, c.message);
  }
  // For these texts only refusal by either class is required; messages are not checked.
  for (const char* text : {"X+-Y", "A--B", "+5+X", "MAX(1,2,3)", "SIN()", "MAX(,1)", "1+", "*2",
                           "1..2", "1E", "(", ")(", "()", "DIV", "1DIV", "SIN(1)(2)"}) {
    SCOPED_TRACE(text);
    const auto [cls, message] = CompileError(text);
    EXPECT_TRUE(cls == "ESyntaxError" || cls == "EMissMatchingBracket") << cls;
  }
}

TEST(P10Build, ListShapeAndOrder) {
  TParser p;
  p.SetExpression("2+3*X");
  // Operations appear in execution order: the multiplication is recorded before the addition that
  // consumes its result.
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kMultiply, kAdd}));
  p.SetExpression("(1+2)*(3+4)");
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kAdd, kAdd, kMultiply}));
  // Left addition first within its level.
  EXPECT_EQ(*p.OperationList()->Arg1, 1);

  p.SetExpression("((((X))))");
  ASSERT_EQ(Kinds(p), (std::vector<uint8_t>{kVariable}));
  // Brackets add no records; a lone variable yields one kVariable record whose Arg1 and Result
  // both point at the variable itself.
  EXPECT_EQ(p.OperationList()->Arg1, &p.X);
  EXPECT_EQ(p.OperationList()->Result, &p.X);

  p.SetExpression("7");
  ASSERT_EQ(Kinds(p), (std::vector<uint8_t>{kVariable}));
  EXPECT_EQ(p.OperationList()->Arg1, p.OperationList()->Result);

  p.SetExpression("X^2");
  ASSERT_EQ(Kinds(p), (std::vector<uint8_t>{kSquare}));
  // Literal exponents 2, 3 and 4 (also written 4.0) choose dedicated kinds with no Arg2. Another
  // integral literal chooses kIntegerPower with the exponent in Arg2. A fraction, a variable, or
  // 4294967298 (2^32 + 2) chooses kRealPower.
  EXPECT_EQ(p.OperationList()->Arg2, nullptr);
  p.SetExpression("X^3");
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kCube}));
  p.SetExpression("X^4.0");
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kFourthPower}));
  p.SetExpression("X^5");
  ASSERT_EQ(Kinds(p), (std::vector<uint8_t>{kIntegerPower}));
  EXPECT_EQ(*p.OperationList()->Arg2, 5);
  p.SetExpression("X^0.5");
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kRealPower}));
  p.SetExpression("X^4294967298");  // low 32 bits are 2, but the value is not
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kRealPower}));
  p.SetExpression("X^Y");
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kRealPower}));

  p.SetExpression("X*X");
  ASSERT_EQ(Kinds(p), (std::vector<uint8_t>{kMultiply}));
  EXPECT_EQ(p.OperationList()->Arg1, &p.X);
  // X*X stays a multiplication rather than a square, with both operands pointing at X.
  EXPECT_EQ(p.OperationList()->Arg2, &p.X);

  p.SetExpression("SIN(X)+MAX(X,1)");
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kFunction1, kFunction2, kAdd}));
}

TEST(P10Build, InnerRandomDrawsFirst) {
  // RANDOM(0)+SIN(RANDOM(0)): the inner call (level 3) runs before the left one.
  TParser p;
  p.SetExpression("RANDOM(0)+SIN(RANDOM(0))");
  const OperationRecord* first = p.OperationList();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Kind, kFunction1);
  // The list runs inner RANDOM, left RANDOM, SIN, addition, so the record two after the head is
  // SIN reading the inner draw's slot.
  EXPECT_EQ(first->Next->Next->Arg1, first->Result);  // SIN reads the inner result
  EXPECT_EQ(Kinds(p), (std::vector<uint8_t>{kFunction1, kFunction1, kFunction1, kAdd}));
}

TEST(P10Build, DepthAndWidthLimits) {
  const std::string nesting = "Expression contains too many nestings";
  const std::string complex = "Expression is too complex";
  for (const char* op : {"+", "-", "*"}) {
    SCOPED_TRACE(op);
    TParser p;
    p.SetExpression("1" + Repeat(std::string(op) + "1", 20));
    // Each operator of a flat chain counts as a level: 20 operators compile into 20 operations and
    // a 21st raises ETooManyNestings for +, - and * alike, as a 21st nested SIN does.
    EXPECT_EQ(p.OperationCount(), 20u);
    EXPECT_EQ(CompileError(p, "1" + Repeat(std::string(op) + "1", 21)),
              std::make_pair(std::string("ETooManyNestings"), nesting));
  }
  TParser p;
  p.SetExpression(Repeat("SIN(", 20) + "X" + Repeat(")", 20));
  EXPECT_EQ(p.OperationCount(), 20u);
  EXPECT_EQ(CompileError(p, Repeat("SIN(", 21) + "X" + Repeat(")", 21)).first, "ETooManyNestings");

  // A fully bracketed balanced sum: 2^d terms, d operations deep.
  auto balanced = [](auto&& self, int depth) -> std::string {
    if (depth == 0) return "X";
    return "(" + self(self, depth - 1) + "+" + self(self, depth - 1) + ")";
  };
  p.SetExpression(balanced(balanced, 6));
  // Depth 6 has 64 terms and 63 additions and compiles. Depth 7 is only 7 levels deep but needs
  // 127 additions and raises EExpressionTooComplex, so the operation limit lies between 63 and
  // 127.
  EXPECT_EQ(p.OperationCount(), 63u);
  EXPECT_EQ(CompileError(p, balanced(balanced, 7)),
            std::make_pair(std::string("EExpressionTooComplex"), complex));
  // Brackets add no depth, however many: on both sides of 65,535
  // characters, where the positions the search remembers outgrow 16 bits.
  p.DefineVariable("Y", 3);
  // With Y = 3 each text is (1+3)*2 - MAX(1,2) = 6; at 32760 brackets a side the text is 65534
  // characters long, at 40000 it is 80014.
  for (int brackets : {5000, 32760, 40000}) {
    p.SetExpression(Repeat("(", brackets) + "1+Y" + Repeat(")", brackets) + "*2-MAX(1,2)");
    EXPECT_EQ(p.Value(), 6) << brackets;
  }
}

TEST(P10Build, LongAndHostileTextsEndWithTheirError) {
  // fit repeats unit while text plus tail stays within n = 32767 characters.
  const int n = 32767;
  auto fit = [&](std::string unit, const std::string& tail = "") {
    std::string s;
    while (s.size() + unit.size() + tail.size() <= static_cast<size_t>(n)) s += unit;
    return s + tail;
  };
  const struct {
    std::string text;
    // An overflowing literal must be reported as EOverflow ahead of the nesting limit, whether it
    // opens the text or follows 40000 subtractions. A chained ^ fails as a syntax error, as 2^3^2
    // does. One character beyond MaxExpressionLength gives EExpressionTooComplex, while 200000
    // sevens give EOverflow.
    const char* cls;
  } cases[] = {
      {fit("1-", "1"), "ETooManyNestings"},
      {fit("1*", "1"), "ETooManyNestings"},
      {fit("1+", "1"), "ETooManyNestings"},
      {fit("1/", "1"), "ETooManyNestings"},
      {fit("1-", "-"), "ESyntaxError"},
      {fit("1*1-", "1"), "ETooManyNestings"},
      {fit("1E+1*", "1"), "ETooManyNestings"},
      {fit("E-1*", "1"), "ETooManyNestings"},
      {fit("X+Y-", "X"), "ETooManyNestings"},
      {fit("1DIV", "1"), "ETooManyNestings"},
      {fit("1^", "1"), "ESyntaxError"},
      {fit("1+*-/^,"), "ESyntaxError"},
      {"1E400-" + fit("1-", "1"), "EOverflow"},
      {Repeat("(", 16000) + "1" + Repeat(")", 16000), "none"},
      {Repeat("-(", 10000) + "1" + Repeat(")", 10000), "ETooManyNestings"},
      {Repeat("SIN(", 6000) + "X" + Repeat(")", 6000), "ETooManyNestings"},
      {"MAX(" + Repeat("1,", 15000) + "1)", "ESyntaxError"},
      {std::string(200000, '7'), "EOverflow"},
      {Repeat("1-", 40000) + "1E400", "EOverflow"},
      {Repeat("1-", 40000) + "-", "ESyntaxError"},
      {std::string(MaxExpressionLength + 1, '1'), "EExpressionTooComplex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    // Only the class is compared, and the trace shows the first 40 characters.
    EXPECT_EQ(CompileError(c.text).first, c.cls);
  }
}

TEST(P10Build, NonPascalNumberFormatUsesTheLocaleSeparator) {
  TParser p;
  // With the Pascal format off, literals use this separator, so 1.5 is refused. In MAX(1,5,X) with
  // X = 0, the result 1.5 arises only if 1,5 is read as one literal and the remaining comma splits
  // the arguments.
  p.SetPascalNumberformat(false);
  p.SetDecimalSeparator(',');
  p.SetExpression("1,5");
  EXPECT_EQ(p.Value(), 1.5);
  EXPECT_EQ(CompileError(p, "1.5").first, "ESyntaxError");
  p.SetExpression("MAX(1,5,X)");  // the first comma belongs to 1,5 only when that works
  EXPECT_EQ(p.Value(), 1.5);
  p.SetExpression("PI");
  EXPECT_EQ(p.Value(), static_cast<long double>(M_PI));
}

// The literal search and the quick one answer alike in every number format:
// the quick one only skips candidates that cannot be taken.
TEST(P10Build, QuickSearchAnswersAsTheLiteralOneInEveryNumberFormat) {
  TParser p;
  // E1 and VE contain E, the exponent letter, so the pieces below can form texts where a name and
  // a number compete for the same characters.
  p.DefineVariable("E1", 3);
  p.DefineVariable("VE", 4);
  const std::vector<std::string> pieces = {
      "1",    "2",    "0",    "5",  ",",   ".",   "E",   "E+",    "E-",  "E1",  "X",
      "Y",    "VE",   "+",    "-",  "*",   "/",   "^",   "(",     ")",   "DIV", "MOD",
      "MAX(", "MIN(", "SIN(", "PI", "-PI", "1,5", "3E2", "2,E-1", "1.5", ",-",  ",+"};
  std::vector<std::string> texts = {
      "1,-2",      "1,+2",           "MAX(1,5,X)", "MAX(1,,2)", "MAX(,,)",
      "MAX(1,2,)", "1,E+5",          "-,",         ",",         "E+1",
      "E-1*E-1",   "X*-2",           "X--5",       "MAX(1,-2)", "MAX(1,-2,3)",
      "1,5-1,5",   "MAX(1,E-1)",     "(,)*(,)",    "2^-1,5",    "-,-,-,",
      "1,-1,-",    "MAX(1,5-1,5,2)", "7DIVE+1",    "1.E+5+X",   "MAX(X,1,+1)",
      "SIN(1,5)",  "E1-1",           "VE-1,E-2",
  };
  // The fixed seed makes the 20000 random texts the same each run; each joins 1 to 12 pieces.
  std::mt19937 random(2024);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = 1 + int(random() % 12); n > 0; --n) text += pieces[random() % pieces.size()];
    texts.push_back(text);
  }
  // Each pair sets the Pascal number format and the decimal separator: '.' in Pascal form, then
  // ',' and '.' as locale separators, where ',' also separates arguments.
  const CompileOptions formats[] = {{true, '.'}, {false, ','}, {false, '.'}};
  for (const CompileOptions& format : formats) {
    CompileOptions literal = format;
    literal.literalSearch = true;
    for (const std::string& text : texts) {
      // ASSERT stops at the first differing text, so one mismatch does not repeat across 20000
      // texts.
      ASSERT_EQ(CompileOutcome(p, text, format), CompileOutcome(p, text, literal))
          << text << (format.pascalNumberformat ? "" : " with the separator ")
          << (format.pascalNumberformat ? ' ' : format.decimalSeparator);
    }
  }
}

// Work is counted in recognisers run, the same bound for every number format:
// a few per character of the text, whatever the text.
TEST(P10Build, HostileTextsTakeWorkInProportionToTheirLengthInEveryNumberFormat) {
  const size_t n = 32767;
  auto fit = [&](const std::string& unit, const std::string& tail = "") {
    std::string s;
    while (s.size() + unit.size() + tail.size() <= n) s += unit;
    return s + tail;
  };
  const std::string texts[] = {
      fit("-X"),
      fit("1-", "1"),
      fit("1,-"),
      fit("1,-", "1"),
      fit("1,+"),
      fit("1*", "1"),
      fit("1+", "1"),
      fit("X+Y-", "X"),
      fit("1+*-/^,"),
      fit("E-1*", "1"),
      fit("1E+1*", "1"),
      fit(",-,"),
      fit("-,"),
      fit("(,)*"),
      fit("E+"),
      fit("1,5-", "1"),
      "MAX(" + fit("1,", "1)"),
      "MAX(" + fit("1,5-", "1)"),
      "MAX(" + fit(",", ")"),
      Repeat("MAX(1,", 5000) + "X" + Repeat(")", 5000),
      Repeat("(", 16000) + "1" + Repeat(")", 16000),
  };
  TParser p;
  const CompileOptions formats[] = {{true, '.'}, {false, ','}, {false, '.'}};
  for (const CompileOptions& format : formats) {
    for (const std::string& text : texts) {
      // BuildOperationList is called directly, not through SetExpression, so the options can carry
      // a pointer to this counter.
      size_t recognitions = 0;
      CompileOptions counted = format;
      counted.recognitions = &recognitions;
      try {
        OperationRecord* list = BuildOperationList(text, p.VariableTable(), p.OneArgFunctions(),
                                                   p.TwoArgFunctions(), counted);
        // A built list is released together with the variable table; a refused text is caught and
        // ignored, since only the work is measured.
        ReleaseProgram(list, p.VariableTable());
      } catch (const Exception&) {
      }
      // At eight recogniser runs per character, a 32767-character text may take at most 262136.
      EXPECT_LE(recognitions, 8 * text.size())
          << text.substr(0, 12) << (format.pascalNumberformat ? "" : " with the separator ")
          << (format.pascalNumberformat ? ' ' : format.decimalSeparator);
    }
  }
}

}  // namespace
