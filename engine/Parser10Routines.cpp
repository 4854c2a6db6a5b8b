// The operation routines of the engine.
//
// Plain arithmetic runs on the x87 unit in 80-bit extended precision and is
// rounded once, when the double is stored. Transcendental functions call the
// double versions of the C library: their results are as good once rounded to
// a double, at a fraction of the cost of the long double ones.
//
// Errors are raised by explicit checks, never by FPU traps; the result slot is
// written only after every check has passed, so on error it keeps its value.
#include "Parser10Routines.h"

#include <cfloat>
#include <cmath>
#include <string_view>

#include "FactorialTable.h"

uint32_t RandomSeed = 0;

namespace p10 {
namespace {

constexpr long double kTwoPow63 = 9223372036854775808.0L;
constexpr long double kTwoPowMinus32 = 1.0L / 4294967296.0L;
// Extended-precision constants; the halves of pi are the nearest doubles.
constexpr long double kPi = 3.14159265358979323846L;
constexpr long double kTwoPi = 6.28318530717958647692L;
constexpr long double kTwoOverPi = 0.63661977236758134308L;
constexpr double kHalfPi = 1.5707963267948966;

[[noreturn, gnu::cold, gnu::noinline]] void ThrowZeroDivide() {
  throw EZeroDivide();
}
[[noreturn, gnu::cold, gnu::noinline]] void ThrowInvalidOp() {
  throw EInvalidOp();
}
[[noreturn, gnu::cold, gnu::noinline]] void ThrowOverflow() {
  throw EOverflow();
}
[[noreturn, gnu::cold, gnu::noinline]] void ThrowDivByZero() {
  throw EDivByZero();
}
// An infinite double means overflow; NaN can only come from an invalid operation.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowNotFinite(long double x) {
  if (std::isnan(x)) ThrowInvalidOp();
  ThrowOverflow();
}

// Stores a double that may lie beyond the range; one compare on the fast path.
[[gnu::always_inline]] inline void Put(ValueSlot* slot, double d) {
  if (__builtin_expect(!(std::fabs(d) <= DBL_MAX), 0)) ThrowNotFinite(d);
  *slot = d;
}
// Rounds an extended result once to a double and stores it. The fast test
// runs on the extended value against DBL_MAX (a cheap 64-bit constant for the
// FPU); only beyond it does the rounded double decide.
[[gnu::noinline]] void PutBeyondMax(ValueSlot* slot, long double x) {
  double d = double(x);
  if (!(std::fabs(d) <= DBL_MAX)) ThrowNotFinite(x);
  *slot = d;
}
[[gnu::always_inline]] inline void PutX(ValueSlot* slot, long double x) {
  if (__builtin_expect(!(std::fabs(x) <= static_cast<long double>(DBL_MAX)), 0))
    return PutBeyondMax(slot, x);
  *slot = double(x);
}

// Integer power by squaring, lowest bit first; the base is squared only while
// higher bits remain, so no needless intermediate overflow arises.
long double IntPower(long double a, int32_t n) {
  uint32_t bits = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  long double result = 1.0L;
  long double base = a;
  while (bits != 0) {
    if (bits & 1u) result *= base;
    bits >>= 1;
    if (bits != 0) base *= base;
  }
  // The FPU would trap an overflow of the extended range itself.
  if (std::isinf(result)) ThrowOverflow();
  if (n < 0) {
    if (result == 0.0L) ThrowZeroDivide();
    result = 1.0L / result;
  }
  return result;
}

long double RealPower(double a, double b) {
  if (b == 0.0) return 1.0L;
  if (a == 0.0 && b > 0.0) return 0.0L;
  if (std::trunc(b) == b && std::fabs(b) <= 2147483647.0) return IntPower(a, int32_t(b));
  if (a < 0.0) ThrowInvalidOp();
  if (a == 0.0) ThrowZeroDivide();
  return std::pow(a, b);
}

// The domain of the logarithms: 0 is a division by zero, negatives are invalid.
inline void CheckLogArgument(double x) {
  if (x == 0.0) ThrowZeroDivide();
  if (x < 0.0) ThrowInvalidOp();
}

void FnTan(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) < double(kTwoPow63))) ThrowInvalidOp();
  *r->Result = std::tan(x);
}

void FnSin(OperationRecord* r) {
  double x = *r->Arg1;
  *r->Result = std::fabs(x) < double(kTwoPow63) ? std::sin(x) : 0.0;
}

void FnCos(OperationRecord* r) {
  double x = *r->Arg1;
  *r->Result = std::fabs(x) < double(kTwoPow63) ? std::cos(x) : 0.0;
}

// (e^x - e^-x) / 2 and (e^x + e^-x) / 2; the library's versions avoid the
// cancellation of the plain formula near 0 and overflow at the same bound.
void FnSinh(OperationRecord* r) {
  Put(r->Result, std::sinh(*r->Arg1));
}
void FnCosh(OperationRecord* r) {
  Put(r->Result, std::cosh(*r->Arg1));
}

void FnArcTan(OperationRecord* r) {
  *r->Result = std::atan(*r->Arg1);
}

void FnCoTan(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) < double(kTwoPow63))) ThrowInvalidOp();
  double t = std::tan(x);
  if (t == 0.0) ThrowZeroDivide();
  PutX(r->Result, 1.0L / t);
}

void FnExp(OperationRecord* r) {
  Put(r->Result, std::exp(*r->Arg1));
}

// Forming ln 2 * log2 x in extended precision would give the same double.
void FnLn(OperationRecord* r) {
  double x = *r->Arg1;
  CheckLogArgument(x);
  *r->Result = std::log(x);
}

void FnLog10(OperationRecord* r) {
  double x = *r->Arg1;
  CheckLogArgument(x);
  *r->Result = std::log10(x);
}

void FnLog2(OperationRecord* r) {
  double x = *r->Arg1;
  CheckLogArgument(x);
  *r->Result = std::log2(x);
}

void FnSqrt(OperationRecord* r) {
  double x = *r->Arg1;
  if (x < 0.0) ThrowInvalidOp();
  *r->Result = std::sqrt(x);
}

void FnAbs(OperationRecord* r) {
  *r->Result = std::fabs(*r->Arg1);
}

// TRUNC and INT: no integer range limit, the value stays a real.
void FnTrunc(OperationRecord* r) {
  *r->Result = std::trunc(*r->Arg1);
}

// The defining formulas (TRUNC(x + 1) for a positive fraction, TRUNC(x - 1)
// for a negative one, computed exactly in extended precision) give exactly
// ceil and floor for every double, signed zeros included.
void FnCeil(OperationRecord* r) {
  *r->Result = std::ceil(*r->Arg1);
}
void FnFloor(OperationRecord* r) {
  *r->Result = std::floor(*r->Arg1);
}

void FnHeav(OperationRecord* r) {
  *r->Result = *r->Arg1 >= 0.0 ? 1.0 : 0.0;
}

void FnSign(OperationRecord* r) {
  double x = *r->Arg1;
  *r->Result = x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0);
}

void FnZero(OperationRecord* r) {
  *r->Result = *r->Arg1 == 0.0 ? 0.0 : 1.0;
}

// The divisor is 2/pi, not 2pi: the phase comes out scaled accordingly.
// t is held as a double, so it must fit into one; beyond 2^63 it has no
// 64-bit integer to round to.
void FnPh(OperationRecord* r) {
  long double q = *r->Arg1 / kTwoOverPi;
  double t = double(q);
  if (!(std::fabs(t) <= DBL_MAX)) ThrowNotFinite(t);
  if (!(std::fabs(t) < double(kTwoPow63))) ThrowInvalidOp();
  long double rounded = std::nearbyint(t);  // ties to even in the default mode
  PutX(r->Result, (t - rounded) * kTwoPi);
}

void FnRnd(OperationRecord* r) {
  long double n = std::trunc(*r->Arg1);
  *r->Result = double(n * NextRandom());
}

void FnRandom(OperationRecord* r) {
  *r->Result = double(NextRandom());
}

void FnMax(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  *r->Result = a >= b ? a : b;
}

void FnMin(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  *r->Result = a < b ? a : b;
}

// log2 b / log2 a; the logarithm of b is taken (and fails) first. Extended
// precision keeps exact cases such as LOGN(10,1000) exact.
void FnLogN(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  CheckLogArgument(b);
  long double lb = std::log2(static_cast<long double>(b));
  CheckLogArgument(a);
  long double la = std::log2(static_cast<long double>(a));
  if (la == 0.0L) {
    if (lb == 0.0L) ThrowInvalidOp();
    ThrowZeroDivide();
  }
  PutX(r->Result, lb / la);
}

// The angle of (a, b), from -pi/2 to 3pi/2.
void FnArg(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  long double angle;
  if (a > 0.0)
    angle = std::atan(static_cast<long double>(b) / a);
  else if (a < 0.0)
    angle = std::atan(static_cast<long double>(b) / a) + kPi;
  else
    angle = b > 0.0 ? kHalfPi : -kHalfPi;
  *r->Result = double(angle);
}

// ---------------------------------------------------------------- extended set

void FnArcSin(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) <= 1.0)) ThrowInvalidOp();
  *r->Result = std::asin(x);
}

void FnArcCos(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) <= 1.0)) ThrowInvalidOp();
  *r->Result = std::acos(x);
}

// The angle between 0 and pi whose cotangent is x: pi/2 - arctan x, taken as
// arctan(1/x) so that large x lose nothing to cancellation.
void FnArcCot(OperationRecord* r) {
  double x = *r->Arg1;
  long double angle;
  if (x > 0.0)
    angle = std::atan(1.0L / x);
  else if (x < 0.0)
    angle = kPi + std::atan(1.0L / x);
  else
    angle = kHalfPi;
  *r->Result = double(angle);
}

void FnTanh(OperationRecord* r) {
  *r->Result = std::tanh(*r->Arg1);
}

void FnArSinh(OperationRecord* r) {
  *r->Result = std::asinh(*r->Arg1);
}

void FnArCosh(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(x >= 1.0)) ThrowInvalidOp();
  *r->Result = std::acosh(x);
}

// The poles at 1 and -1 are divisions by zero, as LN(0) is; beyond them the
// value is invalid, as LN of a negative number is.
void FnArTanh(OperationRecord* r) {
  double x = *r->Arg1;
  if (std::fabs(x) == 1.0) ThrowZeroDivide();
  if (!(std::fabs(x) < 1.0)) ThrowInvalidOp();
  *r->Result = std::atanh(x);
}

// Whole numbers 0 to 170 only; 171! lies beyond the double range.
void FnFact(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(x >= 0.0 && x <= double(kMaxFactorial)) || std::trunc(x) != x) ThrowInvalidOp();
  *r->Result = kFactorials[int(x)];
}

// Halves away from zero.
void FnRound(OperationRecord* r) {
  *r->Result = std::round(*r->Arg1);
}

// In extended precision: the double version misses perfect cubes (27 gives
// 3.0000000000000004), the extended one rounds them to the exact root.
void FnCbrt(OperationRecord* r) {
  *r->Result = double(std::cbrt(static_cast<long double>(*r->Arg1)));
}

void FnHypot(OperationRecord* r) {
  Put(r->Result, std::hypot(*r->Arg1, *r->Arg2));
}

// ---------------------------------------------------------------- degrees
//
// Angles in degrees are reduced exactly: fmod by 360 (or 180) is exact for
// every double, and so is the step into the first quadrant (r - 90q, 90 - y
// and 180 - r below are exact by the magnitudes involved). The results at
// multiples of 30 and 45 degrees that are exact doubles are returned as
// such, not computed; the rest go through radians in extended precision,
// from the nearer axis, so that no result near an axis loses its digits.

constexpr long double kRadiansPerDegree = 0.0174532925199432957692369076848861271L;
constexpr long double kDegreesPerRadian = 57.2957795130823208767981548141051703L;

// sin y and cos y for 0 <= y < 90 degrees.
long double SinQuadrant(double y) {
  if (y == 0.0) return 0.0L;
  if (y == 30.0) return 0.5L;
  if (y <= 45.0) return std::sin(y * kRadiansPerDegree);
  return std::cos((90.0 - y) * kRadiansPerDegree);
}
long double CosQuadrant(double y) {
  if (y == 0.0) return 1.0L;
  if (y == 60.0) return 0.5L;
  if (y < 45.0) return std::cos(y * kRadiansPerDegree);
  return std::sin((90.0 - y) * kRadiansPerDegree);
}
// tan y and cot y for 0 < y < 90 degrees.
long double TanQuadrant(double y) {
  if (y == 45.0) return 1.0L;
  if (y < 45.0) return std::tan(y * kRadiansPerDegree);
  return 1.0L / std::tan((90.0 - y) * kRadiansPerDegree);
}
long double CotQuadrant(double y) {
  if (y == 45.0) return 1.0L;
  if (y < 45.0) return 1.0L / std::tan(y * kRadiansPerDegree);
  return std::tan((90.0 - y) * kRadiansPerDegree);
}

// |x| reduced into [0, 360) and split into the quadrant q and the angle y in it.
void SplitQuadrant(double x, int& q, double& y) {
  double a = std::fmod(std::fabs(x), 360.0);
  q = a < 180.0 ? (a < 90.0 ? 0 : 1) : (a < 270.0 ? 2 : 3);
  y = a - 90.0 * q;
}

// A zero result is +0, whatever sign the reduction left on it.
inline void PutAngleResult(ValueSlot* slot, long double v) {
  PutX(slot, v == 0.0L ? 0.0L : v);
}

void FnSinDeg(OperationRecord* r) {
  double x = *r->Arg1;
  int q;
  double y;
  SplitQuadrant(x, q, y);
  long double v = (q % 2 == 0) ? SinQuadrant(y) : CosQuadrant(y);
  if (q >= 2) v = -v;
  PutAngleResult(r->Result, x < 0.0 ? -v : v);
}

void FnCosDeg(OperationRecord* r) {
  int q;
  double y;
  SplitQuadrant(*r->Arg1, q, y);
  long double v = (q % 2 == 0) ? CosQuadrant(y) : SinQuadrant(y);
  if (q == 1 || q == 2) v = -v;
  PutAngleResult(r->Result, v);
}

// The tangent has no value at odd multiples of 90 degrees.
void FnTanDeg(OperationRecord* r) {
  double x = *r->Arg1;
  double a = std::fmod(std::fabs(x), 180.0);
  if (a == 90.0) ThrowInvalidOp();
  long double v = a == 0.0 ? 0.0L : (a < 90.0 ? TanQuadrant(a) : -TanQuadrant(180.0 - a));
  PutAngleResult(r->Result, x < 0.0 ? -v : v);
}

// The cotangent's poles at multiples of 180 degrees are divisions by zero, as
// COTAN(0) is in radians.
void FnCoTanDeg(OperationRecord* r) {
  double x = *r->Arg1;
  double a = std::fmod(std::fabs(x), 180.0);
  if (a == 0.0) ThrowZeroDivide();
  long double v = a == 90.0 ? 0.0L : (a < 90.0 ? CotQuadrant(a) : -CotQuadrant(180.0 - a));
  PutAngleResult(r->Result, x < 0.0 ? -v : v);
}

// arctan t in degrees, exact at 0 and +-1.
long double ArcTanDegrees(long double t) {
  if (t == 0.0L) return t;
  if (std::fabs(t) == 1.0L) return std::copysign(45.0L, t);
  return std::atan(t) * kDegreesPerRadian;
}

void FnArcTanDeg(OperationRecord* r) {
  *r->Result = double(ArcTanDegrees(*r->Arg1));
}

void FnArcSinDeg(OperationRecord* r) {
  double x = *r->Arg1;
  double a = std::fabs(x);
  if (!(a <= 1.0)) ThrowInvalidOp();
  long double v = a == 1.0   ? 90.0L
                  : a == 0.5 ? 30.0L
                             : std::asin(static_cast<long double>(a)) * kDegreesPerRadian;
  *r->Result = double(x < 0.0 ? -v : v);
}

void FnArcCosDeg(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) <= 1.0)) ThrowInvalidOp();
  long double v = x == 1.0    ? 0.0L
                  : x == 0.5  ? 60.0L
                  : x == 0.0  ? 90.0L
                  : x == -0.5 ? 120.0L
                  : x == -1.0 ? 180.0L
                              : std::acos(static_cast<long double>(x)) * kDegreesPerRadian;
  *r->Result = double(v);
}

// Between 0 and 180 degrees, as ARCCOT in radians.
void FnArcCotDeg(OperationRecord* r) {
  double x = *r->Arg1;
  long double v;
  if (x > 0.0)
    v = ArcTanDegrees(1.0L / x);
  else if (x < 0.0)
    v = 180.0L + ArcTanDegrees(1.0L / x);
  else
    v = 90.0L;
  *r->Result = double(v);
}

// ARG in degrees: from -90 to 270.
void FnArgDeg(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  long double angle;
  if (a > 0.0)
    angle = ArcTanDegrees(static_cast<long double>(b) / a);
  else if (a < 0.0)
    angle = ArcTanDegrees(static_cast<long double>(b) / a) + 180.0L;
  else
    angle = b > 0.0 ? 90.0L : -90.0L;
  *r->Result = double(angle);
}

}  // namespace

int64_t TruncToInt64(long double x) {
  // Also refuses NaN, whose conversion would be undefined.
  if (!(std::fabs(x) < kTwoPow63)) ThrowInvalidOp();
  return int64_t(x);
}

void StoreResult(ValueSlot* slot, long double x) {
  PutX(slot, x);
}

long double NextRandom() {
  RandomSeed = RandomSeed * 134775813u + 1u;
  return RandomSeed * kTwoPowMinus32;
}

void RoutineNothing(OperationRecord*) {}

// Negation cannot leave the double range: no check.
void RoutineNegate(OperationRecord* r) {
  *r->Result = -*r->Arg1;
}

void RoutineAdd(OperationRecord* r) {
  PutX(r->Result, static_cast<long double>(*r->Arg1) + *r->Arg2);
}

void RoutineSubtract(OperationRecord* r) {
  PutX(r->Result, static_cast<long double>(*r->Arg1) - *r->Arg2);
}

void RoutineMultiply(OperationRecord* r) {
  PutX(r->Result, static_cast<long double>(*r->Arg1) * *r->Arg2);
}

void RoutineDivide(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  if (b == 0.0) {
    if (a == 0.0) ThrowInvalidOp();
    ThrowZeroDivide();
  }
  PutX(r->Result, static_cast<long double>(a) / b);
}

// Both operands are truncated (a first) to 64-bit integers, which cannot be
// -2^63, so the quotient never overflows; C++ division truncates toward zero
// and the remainder takes the sign of the dividend.
void RoutineModulo(OperationRecord* r) {
  int64_t a = TruncToInt64(*r->Arg1);
  int64_t b = TruncToInt64(*r->Arg2);
  if (b == 0) ThrowDivByZero();
  *r->Result = double(a % b);
}

void RoutineIntegerDivide(OperationRecord* r) {
  int64_t a = TruncToInt64(*r->Arg1);
  int64_t b = TruncToInt64(*r->Arg2);
  if (b == 0) ThrowDivByZero();
  *r->Result = double(a / b);
}

// The exponent is the low 32 bits of Trunc(b), read as a signed integer.
void RoutineIntegerPower(OperationRecord* r) {
  double a = *r->Arg1;
  auto n = static_cast<int32_t>(static_cast<uint32_t>(TruncToInt64(*r->Arg2)));
  PutX(r->Result, IntPower(a, n));
}

void RoutineRealPower(OperationRecord* r) {
  PutX(r->Result, RealPower(*r->Arg1, *r->Arg2));
}

void RoutineSquare(OperationRecord* r) {
  long double a = *r->Arg1;
  PutX(r->Result, a * a);
}

void RoutineCube(OperationRecord* r) {
  long double a = *r->Arg1;
  PutX(r->Result, (a * a) * a);
}

void RoutineFourthPower(OperationRecord* r) {
  long double a = *r->Arg1;
  long double s = a * a;
  PutX(r->Result, s * s);
}

const TRoutine KindTable[16] = {
    RoutineNothing,  // kVariable
    RoutineNothing,  // kConstant
    RoutineNegate,    RoutineAdd,    RoutineSubtract,      RoutineMultiply,
    RoutineDivide,    RoutineModulo, RoutineIntegerDivide, RoutineIntegerPower,
    RoutineRealPower, RoutineSquare, RoutineCube,          RoutineFourthPower,
    nullptr,  // kFunction1: the compiler sets the routine
    nullptr,  // kFunction2
};

const FunctionEntry OneArgFunctionList[24] = {
    {"TAN", FnTan},   {"SIN", FnSin},       {"COS", FnCos},     {"SINH", FnSinh},
    {"COSH", FnCosh}, {"ARCTAN", FnArcTan}, {"COTAN", FnCoTan}, {"EXP", FnExp},
    {"LN", FnLn},     {"LOG10", FnLog10},   {"LOG2", FnLog2},   {"SQR", RoutineSquare},
    {"SQRT", FnSqrt}, {"ABS", FnAbs},       {"TRUNC", FnTrunc}, {"INT", FnTrunc},
    {"CEIL", FnCeil}, {"FLOOR", FnFloor},   {"HEAV", FnHeav},   {"SIGN", FnSign},
    {"ZERO", FnZero}, {"PH", FnPh},         {"RND", FnRnd},     {"RANDOM", FnRandom},
};

const FunctionEntry TwoArgFunctionList[6] = {
    {"MAX", FnMax},
    {"MIN", FnMin},
    {"POWER", RoutineRealPower},
    {"INTPOWER", RoutineIntegerPower},
    {"LOGN", FnLogN},
    {"ARG", FnArg},
};

const FunctionEntry ExtendedOneArgFunctionList[10] = {
    {"ARCSIN", FnArcSin}, {"ARCCOS", FnArcCos}, {"ARCCOT", FnArcCot}, {"TANH", FnTanh},
    {"ARSINH", FnArSinh}, {"ARCOSH", FnArCosh}, {"ARTANH", FnArTanh}, {"FACT", FnFact},
    {"ROUND", FnRound},   {"CBRT", FnCbrt},
};

const FunctionEntry ExtendedTwoArgFunctionList[1] = {
    {"HYPOT", FnHypot},
};

const FunctionEntry DegreeFunctionList[9] = {
    {"SIN", FnSinDeg},       {"COS", FnCosDeg},       {"TAN", FnTanDeg},
    {"COTAN", FnCoTanDeg},   {"ARCTAN", FnArcTanDeg}, {"ARCSIN", FnArcSinDeg},
    {"ARCCOS", FnArcCosDeg}, {"ARCCOT", FnArcCotDeg}, {"ARG", FnArgDeg},
};

TRoutine DegreeRoutine(std::string_view name) {
  for (const FunctionEntry& f : DegreeFunctionList)
    if (CompareText(f.name, name) == 0) return f.routine;
  return nullptr;
}

}  // namespace p10
