// The extended functions and the degree mode, switched on per parser: their
// values and domain edges, exactness at the special angles, and that with
// both off the engine is the one it always was. KV_NO_JIT=1 runs the whole
// file once more on the interpreter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "Calculator.h"
#include "NativeCode.h"
#include "Parser10.h"
#include "Parser10Routines.h"
#include "TestSupport.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr long double kRad = 0.0174532925199432957692369076848861271L;  // pi/180
constexpr const char* kInvalid = "Ungültige Gleitkommaoperation";
constexpr const char* kZeroDivide = "Gleitkommadivision durch Null";
constexpr const char* kOverflow = "Gleitkommaüberlauf";

const char* const kExtendedNames[] = {"ARCSIN", "ARCCOS", "ARCCOT", "TANH", "ARSINH", "ARCOSH",
                                      "ARTANH", "FACT",   "ROUND",  "CBRT", "HYPOT"};

struct Row {
  const char* text;
  double value;       // when no error: the double expected
  const char* error;  // the error's message, or nullptr
  int ulps = 0;       // how far the value may lie off: the library's own functions
};

// Each row compiles and evaluates on p; a value is compared bit for bit, so
// a zero must come out as +0.
void Check(TParser& p, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ASSERT_NO_THROW(p.SetExpression(row.text));
    if (row.error) {
      EXPECT_THROW_MSG(p.Value(), Exception, row.error);
    } else {
      const double got = double(p.Value());
      if (row.ulps == 0) {
        EXPECT_EQ(got, row.value);
      } else {
        EXPECT_NEAR(got, row.value, std::fabs(row.value) * row.ulps * DBL_EPSILON);
      }
      EXPECT_EQ(std::signbit(got), std::signbit(row.value)) << got;
    }
  }
}

TParser& Extended(TParser& p, bool degrees) {
  p.SetExtendedFunctions(true);
  p.SetAngleInDegrees(degrees);
  return p;
}

TEST(ExtendedFunctions, ValuesAndDomainEdgesInRadians) {
  TParser p;
  Check(Extended(p, false),
        {
            {"ARCSIN(1)", kPi / 2, nullptr},
            {"ARCSIN(-1)", -kPi / 2, nullptr},
            {"ARCSIN(0.5)", std::asin(0.5), nullptr, 1},
            {"ARCSIN(1.0000000000000002)", 0, kInvalid},
            {"ARCSIN(-2)", 0, kInvalid},
            {"ARCCOS(-1)", kPi, nullptr},
            {"ARCCOS(1)", 0, nullptr},
            {"ARCCOS(-1.0000000000000002)", 0, kInvalid},
            {"ARCCOT(0)", kPi / 2, nullptr},
            {"ARCCOT(1)", kPi / 4, nullptr},
            {"ARCCOT(-1)", 3 * kPi / 4, nullptr},
            // No cancellation against pi/2 far out.
            {"ARCCOT(1E300)", 1e-300, nullptr},
            {"ARCCOT(-1E300)", kPi, nullptr},
            {"TANH(0)", 0, nullptr},
            {"TANH(-1000)", -1, nullptr},
            {"ARSINH(0)", 0, nullptr},
            {"ARSINH(-1E300)", std::asinh(-1e300), nullptr, 1},
            {"ARCOSH(1)", 0, nullptr},
            {"ARCOSH(0.9999999999999999)", 0, kInvalid},
            {"ARCOSH(-1)", 0, kInvalid},
            {"ARTANH(0)", 0, nullptr},
            {"ARTANH(0.5)", std::atanh(0.5), nullptr, 1},
            {"ARTANH(0.9999999999999999)", std::atanh(0.9999999999999999), nullptr, 1},
            {"ARTANH(1)", 0, kZeroDivide},  // the poles, as LN(0)
            {"ARTANH(-1)", 0, kZeroDivide},
            {"ARTANH(1.0000000000000002)", 0, kInvalid},
            {"ARTANH(-3)", 0, kInvalid},
            {"FACT(0)", 1, nullptr},
            {"FACT(1)", 1, nullptr},
            {"FACT(5)", 120, nullptr},
            {"FACT(20)", 2432902008176640000.0, nullptr},
            {"FACT(25)", 1.5511210043330986e+25, nullptr},
            // The nearest doubles, where a product in double precision misses.
            {"FACT(28)", 3.0488834461171387e+29, nullptr},
            {"FACT(100)", 9.332621544394415e+157, nullptr},
            {"FACT(170)", 7.257415615307999e+306, nullptr},
            {"FACT(171)", 0, kInvalid},
            {"FACT(-1)", 0, kInvalid},
            {"FACT(2.5)", 0, kInvalid},
            {"FACT(170.00000000000003)", 0, kInvalid},
            {"FACT(1E300)", 0, kInvalid},
            {"ROUND(2.5)", 3, nullptr},
            {"ROUND(-2.5)", -3, nullptr},
            {"ROUND(1.5)", 2, nullptr},
            {"ROUND(0.49999999999999994)", 0, nullptr},  // no +0.5 rounding up
            {"ROUND(-0.5)", -1, nullptr},
            {"ROUND(4503599627370497)", 4503599627370497.0, nullptr},
            {"CBRT(27)", 3, nullptr},
            {"CBRT(-8)", -2, nullptr},
            {"CBRT(0)", 0, nullptr},
            {"CBRT(1000)", 10, nullptr},
            {"CBRT(-1331)", -11, nullptr},
            {"HYPOT(3,4)", 5, nullptr},
            {"HYPOT(-3,-4)", 5, nullptr},
            {"HYPOT(1E300,1E300)", std::hypot(1e300, 1e300), nullptr, 1},  // no overflow inside
            {"HYPOT(1.5E308,1.5E308)", 0, kOverflow},
            // The standard functions are untouched in radians.
            {"SIN(0)", 0, nullptr},
            {"ARCTAN(1)", kPi / 4, nullptr, 1},
            {"ARG(-1,0)", kPi, nullptr},
        });
}

// Exact while n! fits a double's digits; beyond, each step agrees with n to a
// double's accuracy (a wrong or shifted entry shows here).
TEST(ExtendedFunctions, EveryFactorial) {
  TParser p;
  Extended(p, false);
  double previous = 1;
  long double exact = 1;  // exact up to 25!, which needs 62 bits
  for (int n = 1; n <= 170; ++n) {
    SCOPED_TRACE(n);
    p.SetExpression("FACT(" + std::to_string(n) + ")");
    const double f = double(p.Value());
    if (n <= 25) {
      exact *= n;
      EXPECT_EQ(f, double(exact));
    }
    EXPECT_NEAR(f / previous, n, n * 4 * DBL_EPSILON);
    previous = f;
  }
}

TEST(ExtendedFunctions, DegreesAreExactAtTheSpecialAngles) {
  TParser p;
  Check(Extended(p, true), {
                               {"SIN(30)", 0.5, nullptr},
                               {"SIN(150)", 0.5, nullptr},
                               {"SIN(210)", -0.5, nullptr},
                               {"SIN(-30)", -0.5, nullptr},
                               {"SIN(-330)", 0.5, nullptr},
                               {"SIN(90)", 1, nullptr},
                               {"SIN(270)", -1, nullptr},
                               {"SIN(-90)", -1, nullptr},
                               {"SIN(0)", 0, nullptr},
                               {"SIN(180)", 0, nullptr},
                               {"SIN(-180)", 0, nullptr},
                               {"SIN(360)", 0, nullptr},
                               {"SIN(-720)", 0, nullptr},
                               {"SIN(-360*2^60)", 0, nullptr},  // reduced exactly
                               {"COS(60)", 0.5, nullptr},
                               {"COS(-60)", 0.5, nullptr},
                               {"COS(120)", -0.5, nullptr},
                               {"COS(240)", -0.5, nullptr},
                               {"COS(300)", 0.5, nullptr},
                               {"COS(0)", 1, nullptr},
                               {"COS(90)", 0, nullptr},
                               {"COS(-90)", 0, nullptr},
                               {"COS(180)", -1, nullptr},
                               {"COS(270)", 0, nullptr},
                               {"COS(3600)", 1, nullptr},
                               {"TAN(45)", 1, nullptr},
                               {"TAN(-45)", -1, nullptr},
                               {"TAN(135)", -1, nullptr},
                               {"TAN(225)", 1, nullptr},
                               {"TAN(0)", 0, nullptr},
                               {"TAN(180)", 0, nullptr},
                               {"TAN(-180)", 0, nullptr},
                               {"TAN(90)", 0, kInvalid},
                               {"TAN(-90)", 0, kInvalid},
                               {"TAN(270)", 0, kInvalid},
                               {"TAN(-270)", 0, kInvalid},
                               {"TAN(450)", 0, kInvalid},
                               {"TAN(9E20)", 0, nullptr},  // 5E18 half turns
                               {"COTAN(45)", 1, nullptr},
                               {"COTAN(-45)", -1, nullptr},
                               {"COTAN(135)", -1, nullptr},
                               {"COTAN(90)", 0, nullptr},
                               {"COTAN(-270)", 0, nullptr},
                               {"COTAN(0)", 0, kZeroDivide},  // as COTAN(0) in radians
                               {"COTAN(180)", 0, kZeroDivide},
                               {"COTAN(-360)", 0, kZeroDivide},
                               {"ARCTAN(1)", 45, nullptr},
                               {"ARCTAN(-1)", -45, nullptr},
                               {"ARCTAN(0)", 0, nullptr},
                               {"ARCTAN(1E300)", 90, nullptr},
                               {"ARCSIN(0.5)", 30, nullptr},
                               {"ARCSIN(-0.5)", -30, nullptr},
                               {"ARCSIN(1)", 90, nullptr},
                               {"ARCSIN(-1)", -90, nullptr},
                               {"ARCSIN(0)", 0, nullptr},
                               {"ARCSIN(1.0000000000000002)", 0, kInvalid},
                               {"ARCCOS(0.5)", 60, nullptr},
                               {"ARCCOS(-0.5)", 120, nullptr},
                               {"ARCCOS(0)", 90, nullptr},
                               {"ARCCOS(1)", 0, nullptr},
                               {"ARCCOS(-1)", 180, nullptr},
                               {"ARCCOS(-1.0000000000000002)", 0, kInvalid},
                               {"ARCCOT(1)", 45, nullptr},
                               {"ARCCOT(0)", 90, nullptr},
                               {"ARCCOT(-1)", 135, nullptr},
                               {"ARG(1,1)", 45, nullptr},
                               {"ARG(0,1)", 90, nullptr},
                               {"ARG(-1,0)", 180, nullptr},
                               {"ARG(-1,-1)", 225, nullptr},
                               {"ARG(0,0)", -90, nullptr},
                               {"ARG(1,-1)", -45, nullptr},
                               // Functions of no angle stay as they are.
                               {"TANH(0.5)", std::tanh(0.5), nullptr, 1},
                               {"SINH(1)", std::sinh(1.0), nullptr, 1},
                               {"FACT(3)", 6, nullptr},
                           });
}

// Away from the special angles: the value of the angle in radians, to a
// couple of units in the last place, also next to the axes, where a
// reduction through radians would lose every digit.
TEST(ExtendedFunctions, DegreesElsewhereFollowTheRadianValue) {
  TParser p;
  Extended(p, true);
  const double nearNinety = 89.99999999999999;  // 90 - 2^-46 rounded
  const long double fromNinety = (90.0L - nearNinety) * kRad;
  const struct {
    const char* text;
    long double expected;
  } rows[] = {
      {"SIN(1)", std::sin(1 * kRad)},
      {"SIN(37)", std::sin(37 * kRad)},
      {"SIN(1E-300)", 1e-300L * kRad},
      {"SIN(179.99999999999997)", std::sin((180.0L - 179.99999999999997) * kRad)},
      {"COS(89.99999999999999)", std::sin(fromNinety)},
      {"TAN(89.99999999999999)", 1 / std::tan(fromNinety)},
      {"TAN(60)", std::sqrt(3.0L)},
      {"COTAN(30)", std::sqrt(3.0L)},
      {"COTAN(89.99999999999999)", std::tan(fromNinety)},
      {"ARCTAN(SQRT(3))", 60},
      {"ARCSIN(SQRT(0.5))", 45},
      {"ARCCOT(1E-300)", 90},
      {"ARCCOT(-1E300)", 180},
      {"ARCSIN(SIN(37))", 37},
      {"ARCCOS(COS(123))", 123},
      {"ARG(1,SQRT(3))", 60},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    p.SetExpression(row.text);
    const double got = double(p.Value());
    EXPECT_NEAR(got, double(row.expected), std::fabs(double(row.expected)) * 4 * DBL_EPSILON);
  }
  // The reduction by 360 is exact for every double: 1E19 is 280 more than a
  // whole number of turns.
  p.SetExpression("SIN(1E19)-SIN(280)");
  EXPECT_EQ(p.Value(), 0);
  p.SetExpression("COS(1E19)-COS(280)");
  EXPECT_EQ(p.Value(), 0);
}

// As every routine: on an error the result slot keeps its value, run as
// native code or directly.
TEST(ExtendedFunctions, AnErrorLeavesTheResultSlot) {
  TParser p;
  Extended(p, true);
  const struct {
    const char* name;
    double a, b;
    bool degrees;
  } rows[] = {
      {"ARCSIN", 2, 0, false},   {"ARCCOS", -2, 0, false}, {"ARCOSH", 0, 0, false},
      {"ARTANH", 1, 0, false},   {"FACT", 171, 0, false},  {"HYPOT", 1.5e308, 1.5e308, false},
      {"TAN", 90, 0, true},      {"COTAN", 0, 0, true},    {"ARCSIN", 1.5, 0, true},
      {"ARCCOS", -1.5, 0, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    p.SetAngleInDegrees(row.degrees);
    const TRoutine* one = p.OneArgFunctions().Find(row.name);
    const TRoutine* two = p.TwoArgFunctions().Find(row.name);
    ASSERT_TRUE(one || two);
    double a = row.a, b = row.b, result = 123.25;
    OperationRecord rec;
    rec.Arg1 = &a;
    rec.Arg2 = &b;
    rec.Result = &result;
    rec.Kind = one ? kFunction1 : kFunction2;
    rec.Routine = one ? *one : *two;
    if (auto code = NativeProgram::Translate(&rec)) {
      EXPECT_THROW(code->Run(), Exception);
    } else {
      EXPECT_THROW(rec.Routine(&rec), Exception);
    }
    EXPECT_EQ(result, 123.25);
  }
}

TEST(ExtendedFunctions, OffMeansTheStandardEngine) {
  TParser fresh;
  TParser toggled;
  toggled.SetExtendedFunctions(true);
  toggled.SetAngleInDegrees(true);
  toggled.SetExtendedFunctions(false);
  toggled.SetAngleInDegrees(false);
  EXPECT_FALSE(fresh.ExtendedFunctions());
  EXPECT_FALSE(fresh.AngleInDegrees());
  for (const TParser* p : {&fresh, &toggled}) {
    auto names = [](const NameTable<TRoutine>& table) {
      std::vector<std::pair<std::string, TRoutine>> entries;
      for (const auto& e : table.Entries()) entries.emplace_back(e.name, e.value);
      return entries;
    };
    auto standard = [](const auto& list) {
      NameTable<TRoutine> table;
      for (const p10::FunctionEntry& f : list) table.Add(f.name, f.routine);
      return table;
    };
    EXPECT_EQ(names(p->OneArgFunctions()), names(standard(p10::OneArgFunctionList)));
    EXPECT_EQ(names(p->TwoArgFunctions()), names(standard(p10::TwoArgFunctionList)));
  }
  for (const char* name : kExtendedNames) {
    SCOPED_TRACE(name);
    const std::string text = std::string(name) + (std::string(name) == "HYPOT" ? "(3,4)" : "(1)");
    std::string message;
    try {
      fresh.SetExpression(text);
      ADD_FAILURE() << "compiled";
    } catch (const ESyntaxError& e) {
      message = e.what();
    }
    EXPECT_THROW_MSG(toggled.SetExpression(text), ESyntaxError, message);
  }
  // Radians again after degrees.
  toggled.SetExpression("SIN(30)");
  EXPECT_EQ(double(toggled.Value()), std::sin(30.0));
}

// A change reaches the next compile; a compiled expression keeps its routines.
TEST(ExtendedFunctions, OptionsTakeEffectAtTheNextCompile) {
  TParser p;
  p.SetExpression("SIN(90)");
  const long double radians = p.Value();
  p.SetAngleInDegrees(true);
  EXPECT_EQ(p.Value(), radians);
  p.SetExpression("SIN(90)");
  EXPECT_EQ(p.Value(), 1);

  p.SetExtendedFunctions(true);
  p.SetExpression("FACT(4)");
  EXPECT_EQ(p.Value(), 24);
  p.SetExtendedFunctions(false);
  EXPECT_EQ(p.Value(), 24);
  EXPECT_THROW(p.SetExpression("FACT(4)"), ESyntaxError);
  // The extended routines take part in ordinary expressions and variables.
  p.SetExtendedFunctions(true);
  p.X = 3;
  p.SetExpression("HYPOT(X,4)*FACT(X)+ROUND(ARCSIN(X/6))");
  EXPECT_EQ(p.Value(), 5 * 6 + 30);  // degrees are still on: ARCSIN(0.5) is 30
}

// HYPOT is a two-argument name: the calculate road's comma rule keeps its
// comma an argument separator while the set is on, and makes it a decimal
// comma while the name is unknown.
TEST(ExtendedFunctions, HypotTakesItsCommaInTheCalculator) {
  NoHost host;
  TCalculator calc(host);
  EXPECT_EQ(PrepareExpression("HYPOT(3,4)", calc.pParser.TwoArgFunctions()), "HYPOT(3.4)");
  EXPECT_TRUE(calc.Calculate("HYPOT(3,4)")->IsError);

  calc.SetExtendedFunctions(true);
  calc.SetAngleInDegrees(true);
  EXPECT_TRUE(calc.ExtendedFunctions());
  EXPECT_TRUE(calc.AngleInDegrees());
  EXPECT_EQ(PrepareExpression("HYPOT(3,4)", calc.pParser.TwoArgFunctions()), "HYPOT(3,4)");
  const struct {
    const char* text;
    const char* result;
  } rows[] = {
      {"HYPOT(3,4)", "5"},
      {"hypot(1,5;2)", "2.5"},  // with ";" every comma is a decimal one
      {"HYPOT(1,5)", "5.09901951359278"},
      {"SIN(30)+ARCSIN(0,5)", "30.5"},
      {"FACT(5)", "120"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const auto parts = calc.Calculate(row.text);
    ASSERT_TRUE(parts);
    EXPECT_FALSE(parts->IsError);
    EXPECT_EQ(parts->Result, row.result);
  }
}

}  // namespace
