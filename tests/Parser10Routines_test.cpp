// The operation routines, run on hand-built one-record lists: as native code
// where the native back end is available, else called directly (KV_NO_JIT=1
// runs this whole file on the routines themselves).
#include "Parser10Routines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>

#include "NativeCode.h"
#include "Parser10.h"

namespace {

using namespace p10;

constexpr double kPi = 3.141592653589793;
constexpr double kInf = std::numeric_limits<double>::infinity();

// A routine by the name an expression uses, or by the operator's symbol.
TRoutine Routine(std::string_view name) {
  for (const FunctionEntry& f : OneArgFunctionList)
    if (name == f.name) return f.routine;
  for (const FunctionEntry& f : TwoArgFunctionList)
    if (name == f.name) return f.routine;
  struct Op {
    std::string_view symbol;
    OperationKind kind;
  };
  static constexpr Op kOps[] = {
      {"neg", kNegate},  {"+", kAdd},      {"-", kSubtract},        {"*", kMultiply},
      {"/", kDivide},    {"MOD", kModulo}, {"DIV", kIntegerDivide}, {"^n", kIntegerPower},
      {"^", kRealPower}, {"^2", kSquare},  {"^3", kCube},           {"^4", kFourthPower},
  };
  for (const Op& op : kOps)
    if (name == op.symbol) return KindTable[op.kind];
  ADD_FAILURE() << "no routine " << name;
  return RoutineNothing;
}

constexpr double kUntouched = 123.25;

// Runs one routine on fresh slots; the result slot starts at kUntouched.
struct Call {
  double a, b, result = kUntouched;
  OperationRecord rec;
  Call(std::string_view name, double a_, double b_ = 0) : a(a_), b(b_) {
    rec.Arg1 = &a;
    rec.Arg2 = &b;
    rec.Result = &result;
    rec.Routine = Routine(name);
  }
  double operator()() {
    if (auto code = NativeProgram::Translate(&rec))
      code->Run();
    else
      rec.Routine(&rec);
    return result;
  }
};

struct ValueCase {
  const char* name;
  double a, b;
  double expected;
};

// Within two units in the last place; exact results must come out exact.
void ExpectValue(const ValueCase& c) {
  SCOPED_TRACE(testing::Message() << c.name << "(" << c.a << ", " << c.b << ")");
  double got = Call(c.name, c.a, c.b)();
  EXPECT_NEAR(got, c.expected, std::fabs(c.expected) * 4.5e-16) << "got " << got;
  EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << "got " << got;
}

enum Err { ZeroDivide, InvalidOp, Overflow, DivByZero };

struct ErrorCase {
  const char* name;
  double a, b;
  Err error;
};

// Runs f, which must raise the error: class and message together.
template <typename F>
void ExpectRaises(Err error, F f) {
  struct Expected {
    const std::type_info& type;
    std::string message;
  };
  const Expected expected[] = {
      {typeid(EZeroDivide), "Gleitkommadivision durch Null"},
      {typeid(EInvalidOp), "Ungültige Gleitkommaoperation"},
      {typeid(EOverflow), "Gleitkommaüberlauf"},
      {typeid(EDivByZero), "Division durch Null"},
  };
  const Expected& want = expected[error];
  try {
    double got = f();
    ADD_FAILURE() << "no error, result " << got;
  } catch (const Exception& e) {
    EXPECT_EQ(typeid(e), want.type) << "raised " << typeid(e).name() << ": " << e.Message();
    EXPECT_EQ(e.Message(), want.message);
  }
}

// The error, and the result slot keeps its value.
void ExpectError(const ErrorCase& c) {
  SCOPED_TRACE(testing::Message() << c.name << "(" << c.a << ", " << c.b << ")");
  Call run(c.name, c.a, c.b);
  ExpectRaises(c.error, [&] { return run(); });
  EXPECT_EQ(run.result, kUntouched);
}

TEST(Parser10Routines, Arithmetic) {
  const ValueCase cases[] = {
      {"neg", 2.5, 0, -2.5},
      {"neg", -0.0, 0, 0.0},
      {"+", 1, 2, 3},
      {"+", 0.1, 0.2, 0.30000000000000004},
      {"-", 1, 3, -2},
      {"*", 1.5, -4, -6},
      {"/", 6, 4, 1.5},
      {"/", 1, 3, 1.0 / 3},
      {"/", 0, -5, -0.0},
      // Underflow is silent: a denormal or zero.
      {"*", 1e-300, 1e-300, 0.0},
      {"/", 0x1p-1030, 4, 0x1p-1032},
      // One rounding at the store: results just inside the range stay finite.
      {"*", DBL_MAX, 1, DBL_MAX},
      {"+", DBL_MAX, -DBL_MAX, 0.0},
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

TEST(Parser10Routines, IntegerDivisionAndRemainder) {
  const ValueCase cases[] = {
      {"MOD", 7, 3, 1},
      {"MOD", -7, 3, -1},  // the sign of the dividend
      {"MOD", 7, -3, 1},
      {"MOD", -7, -3, -1},
      {"MOD", 7.9, 3.9, 1},  // both truncated first
      {"DIV", 7, -2, -3},    // toward zero
      {"DIV", -7, 2, -3},
      {"DIV", 7.9, 2, 3},
      {"DIV", -7.9, 2, -3},
      {"DIV", 0.5, 1, 0},
      {"DIV", -9.2e18, -1, 9.2e18},
      {"MOD", 9223372036854774784.0, 1000, 784},  // 2^63 - 1024 fits
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

TEST(Parser10Routines, Powers) {
  const double denormMin = std::numeric_limits<double>::denorm_min();
  const ValueCase cases[] = {
      {"^2", -3, 0, 9},
      {"^3", -2, 0, -8},
      {"^4", 3, 0, 81},
      {"SQR", 1.5, 0, 2.25},
      {"^n", 2, 10, 1024},
      {"^n", 2, -2, 0.25},
      {"^n", 0, 0, 1},
      {"^n", -2, 5, -32},
      {"INTPOWER", 2, 3.9, 8},  // exponent truncated
      {"INTPOWER", 2, -2.9, 0.25},
      {"INTPOWER", 3, 4294967298.0, 9},    // low 32 bits of 2^32 + 2
      {"INTPOWER", -1, 2147483649.0, -1},  // low 32 bits: -2147483647
      {"INTPOWER", 1, -2147483648.0, 1},   // the most negative exponent
      // Extended intermediates: 2^1074 and 10^310 exist there, not as doubles.
      {"INTPOWER", 2, -1074, denormMin},
      {"^n", 10, -310, 1e-310},
      {"^", 0, 0, 1},
      {"POWER", 0, 0, 1},
      {"^", 0, -0.0, 1},
      {"^", 0, 0.5, 0},
      {"^", -2, 2, 4},  // an integral exponent takes the integer power
      {"^", -2, 3, -8},
      {"^", -2, -2, 0.25},
      {"^", 2, 0.5, std::sqrt(2.0)},
      {"POWER", 8, 1.0 / 3, 2},
      {"^", 1, 1e300, 1},
      {"^", 2, -1074, denormMin},
      {"^", 2, -2000.5, 0},  // underflow is silent
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

TEST(Parser10Routines, Functions) {
  const double halfPiD = 1.5707963267948966;
  const ValueCase cases[] = {
      {"SIN", kPi / 6, 0, 0.49999999999999994},
      {"SIN", 1e19, 0, 0},  // |x| >= 2^63 reads as 0
      {"SIN", -9223372036854775808.0, 0, 0},
      {"COS", 0, 0, 1},
      {"COS", -1e19, 0, 0},
      {"TAN", 0.5, 0, 0.5463024898437905},
      {"TAN", 9223372036854774784.0, 0, -6.7348370553209715},
      {"COTAN", kPi / 4, 0, 1},
      {"COTAN", -0.5, 0, -1.830487721712452},
      {"ARCTAN", 1, 0, kPi / 4},
      {"ARCTAN", -1e300, 0, -halfPiD},
      {"SINH", 1, 0, 1.1752011936438014},
      {"SINH", 1e-10, 0, 1e-10},  // no cancellation near 0
      {"SINH", -710, 0, -1.1169973830808555e308},
      {"COSH", 0, 0, 1},
      {"COSH", -2, 0, 3.7621956910836314},
      {"EXP", 1, 0, 2.7182818284590451},
      {"EXP", -1000, 0, 0},
      {"EXP", 709.78, 0, 1.7928227943945155e308},
      {"LN", 2.7182818284590451, 0, 1},
      {"LN", 1, 0, 0},
      {"LN", 4.9406564584124654e-324, 0, -744.4400719213812},
      {"LOG10", 1000, 0, 3},
      {"LOG10", 0.001, 0, -3},
      {"LOG2", 8, 0, 3},
      {"LOG2", 0.25, 0, -2},
      {"SQRT", 2, 0, 1.4142135623730951},
      {"SQRT", -0.0, 0, -0.0},
      {"ABS", -2.5, 0, 2.5},
      {"ABS", 3, 0, 3},
      {"TRUNC", -2.7, 0, -2},
      {"INT", -2.7, 0, -2},
      {"TRUNC", 2.7, 0, 2},
      {"TRUNC", 1e300, 0, 1e300},  // no integer range limit
      {"CEIL", -1.5, 0, -1},
      {"CEIL", 2, 0, 2},
      {"CEIL", 2.1, 0, 3},
      {"CEIL", -0.5, 0, -0.0},
      {"CEIL", 4503599627370495.5, 0, 4503599627370496.0},
      {"FLOOR", -1.5, 0, -2},
      {"FLOOR", 2.9, 0, 2},
      {"FLOOR", -2, 0, -2},
      {"FLOOR", -4503599627370495.5, 0, -4503599627370496.0},
      {"HEAV", 0, 0, 1},
      {"HEAV", -0.0, 0, 1},
      {"HEAV", -0.1, 0, 0},
      {"SIGN", 0, 0, 0},
      {"SIGN", -3, 0, -1},
      {"SIGN", 1e-320, 0, 1},
      {"ZERO", 0, 0, 0},
      {"ZERO", -3, 0, 1},
      {"PH", 0, 0, 0},
      // t = pi/2 as a double, Round(t) = 2: (t - 2) * 2pi.
      {"PH", 1, 0, -2.6967662132698149},
      // Ties go to the even integer: t = 2.5 rounds to 2, t = 1.5 to 2.
      {"PH", 1.5915494309189533, 0, kPi},
      {"PH", 0.95492965855137202, 0, -kPi},
      {"MAX", 1, 2, 2},
      {"MAX", 2, 1, 2},
      {"MIN", 1, 2, 1},
      {"MIN", -1, -2, -2},
      {"LOGN", 2, 8, 3},
      {"LOGN", 10, 1000, 3},
      {"LOGN", 0.5, 4, -2},
      {"ARG", 1, 1, kPi / 4},
      {"ARG", 1, -1, -kPi / 4},
      {"ARG", -1, 0, kPi},
      {"ARG", -1, -1, 5 * kPi / 4},
      {"ARG", 0, 1, halfPiD},
      {"ARG", 0, 0, -halfPiD},
      {"ARG", 0, -1, -halfPiD},
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

TEST(Parser10Routines, DomainErrors) {
  const double denormMin = std::numeric_limits<double>::denorm_min();
  const ErrorCase cases[] = {
      {"/", 1, 0, ZeroDivide},
      {"/", -1, -0.0, ZeroDivide},
      {"/", 0, 0, InvalidOp},
      {"MOD", 5, 0, DivByZero},
      {"MOD", 5, 0.9, DivByZero},
      {"DIV", 5, 0.5, DivByZero},
      {"DIV", 1e19, 1, InvalidOp},  // Trunc beyond 64 bits
      {"DIV", 1, -1e19, InvalidOp},
      {"MOD", -9223372036854775808.0, 1, InvalidOp},
      {"MOD", 1e19, 0, InvalidOp},  // a is truncated before b is tested
      {"^n", 0, -1, ZeroDivide},
      {"INTPOWER", 2, 1e19, InvalidOp},
      {"INTPOWER", 0, -3, ZeroDivide},
      {"INTPOWER", 1e-300, -20, ZeroDivide},  // 1e-6000 underflows even in extended
      {"^", 0, -1, ZeroDivide},
      {"^", 0, -0.5, ZeroDivide},
      {"^", -8, 1.0 / 3, InvalidOp},
      {"^", -2, 3e9, InvalidOp},  // integral, but beyond the 32-bit exponent
      {"POWER", -8, 1.0 / 3, InvalidOp},
      {"TAN", 1e19, 0, InvalidOp},
      {"TAN", -9223372036854775808.0, 0, InvalidOp},
      {"COTAN", 0, 0, ZeroDivide},
      {"COTAN", -0.0, 0, ZeroDivide},
      {"COTAN", 1e19, 0, InvalidOp},
      {"LN", 0, 0, ZeroDivide},
      {"LN", -1, 0, InvalidOp},
      {"LOG10", 0, 0, ZeroDivide},
      {"LOG10", -1, 0, InvalidOp},
      {"LOG2", -0.0, 0, ZeroDivide},
      {"LOG2", -8, 0, InvalidOp},
      {"SQRT", -1, 0, InvalidOp},
      {"PH", 1e19, 0, InvalidOp},
      // The logarithm of b fails first; a = 1 divides by log2 1 = 0.
      {"LOGN", 1, 5, ZeroDivide},
      {"LOGN", 1, 1, InvalidOp},
      {"LOGN", 0, 5, ZeroDivide},
      {"LOGN", 2, 0, ZeroDivide},
      {"LOGN", -2, 8, InvalidOp},
      {"LOGN", 2, -8, InvalidOp},
      {"LOGN", -2, 0, ZeroDivide},
      {"LOGN", 0, -1, InvalidOp},
      {"LOGN", 1, 0, ZeroDivide},
  };
  for (const ErrorCase& c : cases) ExpectError(c);

  const ErrorCase overflows[] = {
      {"*", 1e308, 10, Overflow},
      {"+", 1e308, 1e308, Overflow},
      {"-", -1e308, 1e308, Overflow},
      {"/", 1e308, 0.1, Overflow},
      {"/", 1, denormMin, Overflow},
      {"^2", 1e200, 0, Overflow},
      {"SQR", -1e200, 0, Overflow},
      {"^3", 1e103, 0, Overflow},
      {"^4", 1e80, 0, Overflow},
      {"^n", 10, 400, Overflow},
      {"INTPOWER", 0.1, -400, Overflow},
      {"INTPOWER", 2, 2147483648.0, Overflow},  // 2^-2^31: 2^2^31 overflows even in extended
      {"^", 10, 400.5, Overflow},
      {"^", 2, 2147483648.0, Overflow},
      {"EXP", 1000, 0, Overflow},
      {"EXP", 710, 0, Overflow},
      {"SINH", 711, 0, Overflow},
      {"SINH", -1e5, 0, Overflow},
      {"COSH", -711, 0, Overflow},
      {"COTAN", denormMin, 0, Overflow},
      // t = x / (2/pi) must itself fit into a double.
      {"PH", DBL_MAX, 0, Overflow},
  };
  for (const ErrorCase& c : overflows) ExpectError(c);
}

// Beyond the double range the operands never come from a compiled list, but
// they must not slip through unchecked.
TEST(Parser10Routines, NonFiniteOperandsAreCaught) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ErrorCase cases[] = {
      {"+", kInf, -kInf, InvalidOp}, {"*", kInf, 2, Overflow},  {"DIV", nan, 1, InvalidOp},
      {"MOD", 1, kInf, InvalidOp},   {"^n", 2, nan, InvalidOp}, {"PH", nan, 0, InvalidOp},
      {"TAN", kInf, 0, InvalidOp},
  };
  for (const ErrorCase& c : cases) ExpectError(c);
}

TEST(Parser10Routines, RoundingAndTruncation) {
  // A sum is formed in extended precision and rounded when stored:
  // 1 + (2^-53 + 2^-105) is 1 + 2^-53 there, a tie that rounds to the even 1,
  // where a sum formed in double precision gives 1 + 2^-52.
  EXPECT_EQ(Call("+", 1, 0x1p-53 + 0x1p-105)(), 1.0);

  EXPECT_EQ(TruncToInt64(-2.9L), -2);
  EXPECT_EQ(TruncToInt64(9223372036854775807.0L), INT64_MAX);  // exact in extended
  EXPECT_EQ(TruncToInt64(-9223372036854775807.0L), -INT64_MAX);
  EXPECT_THROW(TruncToInt64(9223372036854775808.0L), EInvalidOp);
  EXPECT_THROW(TruncToInt64(-9223372036854775808.0L), EInvalidOp);

  double slot = 1;
  StoreResult(&slot, 1.0L + 0x1p-60L);  // rounded once to the nearest double
  EXPECT_EQ(slot, 1.0);
  StoreResult(&slot, 1e-400L);  // underflow is silent
  EXPECT_EQ(slot, 0.0);
  slot = 7;
  EXPECT_THROW(StoreResult(&slot, 1e400L), EOverflow);
  EXPECT_THROW(StoreResult(&slot, -1e309L), EOverflow);
  EXPECT_EQ(slot, 7);
  // Beyond DBL_MAX, up to just below its half-way point to 2^1024, the
  // value still rounds to DBL_MAX; the half-way point itself rounds up.
  StoreResult(&slot, 0x1.fffffffffffff7fep1023L);
  EXPECT_EQ(slot, DBL_MAX);
  EXPECT_THROW(StoreResult(&slot, -0x1.fffffffffffff8p1023L), EOverflow);
  EXPECT_EQ(slot, DBL_MAX);
}

TEST(Parser10Routines, RandomSequence) {
  RandomSeed = 0;
  Call random("RANDOM", 5);
  EXPECT_EQ(random(), 0x1p-32);  // 2.3283064365386963e-10
  EXPECT_EQ(random(), 134775814 * 0x1p-32);
  EXPECT_EQ(RandomSeed, 134775814u);

  // The LCG wraps modulo 2^32 and never leaves [0, 1).
  RandomSeed = 0xFFFFFFFFu;
  EXPECT_EQ(random(), ((0xFFFFFFFFull * 134775813 + 1) & 0xFFFFFFFF) * 0x1p-32);

  RandomSeed = 0;
  Call rnd("RND", 10.9);
  double first = rnd();
  EXPECT_EQ(first, 10 * 0x1p-32);  // TRUNC(x) times the draw
  for (int i = 0; i < 1000; ++i) {
    double v = rnd();
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
  }
  Call negative("RND", -3.5);
  EXPECT_LE(negative(), 0);
  EXPECT_GT(negative.result, -3);
}

TEST(Parser10Routines, Tables) {
  EXPECT_EQ(KindTable[kVariable], RoutineNothing);
  EXPECT_EQ(KindTable[kConstant], RoutineNothing);
  EXPECT_EQ(KindTable[kFunction1], nullptr);
  EXPECT_EQ(KindTable[kFunction2], nullptr);

  std::string one, two;
  for (const FunctionEntry& f : OneArgFunctionList) one += std::string(f.name) + " ";
  for (const FunctionEntry& f : TwoArgFunctionList) two += std::string(f.name) + " ";
  EXPECT_EQ(one,
            "TAN SIN COS SINH COSH ARCTAN COTAN EXP LN LOG10 LOG2 SQR SQRT ABS TRUNC INT CEIL "
            "FLOOR HEAV SIGN ZERO PH RND RANDOM ");
  EXPECT_EQ(two, "MAX MIN POWER INTPOWER LOGN ARG ");

  // Shared routines.
  EXPECT_EQ(Routine("INT"), Routine("TRUNC"));
  EXPECT_EQ(Routine("SQR"), RoutineSquare);
  EXPECT_EQ(Routine("POWER"), RoutineRealPower);
  EXPECT_EQ(Routine("INTPOWER"), RoutineIntegerPower);

  // The routine of a lone literal or variable leaves its slot alone.
  Call nothing("neg", 1);
  nothing.rec.Routine = RoutineNothing;
  EXPECT_EQ(nothing(), kUntouched);
}

// The same routines reached from expression texts.
TEST(Parser10Routines, ThroughTheParser) {
  struct Row {
    const char* text;
    double value;
    std::optional<Err> error;
  };
  const Row rows[] = {
      {"7MOD3", 1, {}},
      {"-7MOD3", -1, {}},
      {"7MOD-3", 1, {}},
      {"7DIV-2", -3, {}},
      {"7.9DIV2", 3, {}},
      {"5MOD0", 0, DivByZero},
      {"5DIV0.5", 0, DivByZero},
      {"1/0", 0, ZeroDivide},
      {"0/0", 0, InvalidOp},
      {"LN(0)", 0, ZeroDivide},
      {"LN(-1)", 0, InvalidOp},
      {"SQRT(-1)", 0, InvalidOp},
      {"EXP(1000)", 0, Overflow},
      {"1E308*10", 0, Overflow},
      {"1E308+1E308", 0, Overflow},
      {"1E-300*1E-300", 0, {}},
      {"COTAN(0)", 0, ZeroDivide},
      {"0^0", 1, {}},
      {"POWER(0,0)", 1, {}},
      {"0^-1", 0, ZeroDivide},
      {"(-8)^(1/3)", 0, InvalidOp},
      {"(-2)^(1+1)", 4, {}},
      {"2^0.5", 1.4142135623730951, {}},
      {"2^-1074", 4.9406564584124654e-324, {}},
      {"X^5", 32, {}},
      {"X^4", 16, {}},
      {"INTPOWER(2,3.9)", 8, {}},
      {"INTPOWER(2,-2)", 0.25, {}},
      {"CEIL(-1.5)", -1, {}},
      {"FLOOR(-1.5)", -2, {}},
      {"TRUNC(-2.7)+INT(-2.7)", -4, {}},
      {"HEAV(0)+SIGN(0)+ZERO(0)+ZERO(-3)", 2, {}},
      {"ARG(1,1)", kPi / 4, {}},
      {"ARG(-1,-1)", 5 * kPi / 4, {}},
      {"ARG(0,0)", -kPi / 2, {}},
      {"LOGN(2,8)", 3, {}},
      {"LOGN(1,5)", 0, ZeroDivide},
      {"LOGN(1,1)", 0, InvalidOp},
      {"SIN(1E19)", 0, {}},
      {"TAN(1E19)", 0, InvalidOp},
      {"PH(0)", 0, {}},
      {"PH(1)", -2.6967662132698149, {}},
  };
  TParser parser;
  parser.X = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    parser.SetExpression(row.text);
    if (row.error) {
      ExpectRaises(*row.error, [&] { return double(parser.Value()); });
    } else {
      double got = double(parser.Value());
      EXPECT_NEAR(got, row.value, std::fabs(row.value) * 4.5e-16) << "got " << got;
    }
  }

  // One draw per RANDOM per read, from the same start in every run.
  RandomSeed = 0;
  parser.SetExpression("RANDOM(0)");
  EXPECT_EQ(double(parser.Value()), 0x1p-32);
  EXPECT_EQ(double(parser.Value()), 134775814 * 0x1p-32);
}

// Every function row: written as its name with one argument or two, an
// angle function with its routine for degrees and no other, and both forms
// of each routine (raising and reporting) registered for the evaluation
// program.
TEST(FunctionTable, RowsDescribeTheirFunctions) {
  std::set<std::string> names;
  for (const FunctionEntry& f : Functions) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(names.insert(f.name).second) << "twice";
    const std::string pattern = f.pattern;
    ASSERT_TRUE(pattern.starts_with(std::string(f.name) + "(") && pattern.ends_with(")"));
    const auto commas = std::count(pattern.begin(), pattern.end(), ',');
    EXPECT_EQ(commas, f.TwoArguments() ? 1 : 0);
    EXPECT_EQ(f.degrees != nullptr, f.Angle());
    EXPECT_EQ(f.degreeStep != nullptr, f.Angle());
    EXPECT_EQ(StepRoutineOf(f.routine), f.step);
    if (f.degrees) {
      EXPECT_EQ(StepRoutineOf(f.degrees), f.degreeStep);
    }
    EXPECT_EQ(DegreeRoutine(f.name), f.degrees);
  }
  for (int kind = kNegate; kind < kFunction1; ++kind)
    EXPECT_NE(StepRoutineOf(KindTable[kind]), nullptr);
  // The groups together are the whole table.
  EXPECT_EQ(OneArgFunctionList.size() + TwoArgFunctionList.size() +
                ExtendedOneArgFunctionList.size() + ExtendedTwoArgFunctionList.size(),
            Functions.size());
  for (const FunctionEntry& f : ExtendedTwoArgFunctionList)
    EXPECT_TRUE(f.Extended() && f.TwoArguments()) << f.name;
}

// The reporting form of every routine does what the raising form does: the
// same bits stored, or the same error with the result slot untouched.
TEST(FunctionTable, StepFormsMatchTheRaisingRoutines) {
  struct Form {
    std::string name;
    TRoutine routine;
    TStepRoutine step;
  };
  std::vector<Form> forms;
  for (const FunctionEntry& f : Functions) {
    forms.push_back({f.name, f.routine, f.step});
    if (f.degrees) forms.push_back({std::string(f.name) + " in degrees", f.degrees, f.degreeStep});
  }
  for (int kind = kNegate; kind < kFunction1; ++kind)
    forms.push_back(
        {"kind " + std::to_string(kind), KindTable[kind], StepRoutineOf(KindTable[kind])});
  const double inputs[] = {-kInf, -1e308, -180, -1, -0.5, -0.0, 0.0,   1e-310, 0.5,
                           1,     2,      45,   90, 171,  1e19, 1e308, kInf,   std::nan("")};
  for (const Form& form : forms)
    for (double a : inputs)
      for (double b : {0.0, -1.0, 2.5, 1e308}) {
        SCOPED_TRACE(testing::Message() << form.name << "(" << a << ", " << b << ")");
        double raisedResult = kUntouched, reportedResult = kUntouched;
        OperationRecord raised{&a, &b, &raisedResult, nullptr, form.routine, kFunction2};
        OperationRecord reported{&a, &b, &reportedResult, nullptr, form.routine, kFunction2};
        std::optional<std::string> raisedError;
        const uint32_t seed = RandomSeed;
        try {
          form.routine(&raised);
        } catch (const Exception& e) {
          raisedError = typeid(e).name();
        }
        RandomSeed = seed;
        const EvalError e = form.step(&reported);
        EXPECT_EQ(e == kNoError, !raisedError);
        if (raisedError) {
          try {
            RaiseEvalError(e);
          } catch (const Exception& ex) {
            EXPECT_EQ(typeid(ex).name(), *raisedError);
          }
        }
        EXPECT_EQ(std::memcmp(&raisedResult, &reportedResult, sizeof(double)), 0);
      }
}

}  // namespace
