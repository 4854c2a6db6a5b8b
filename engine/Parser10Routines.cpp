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
#include <span>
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

// An infinite double means overflow; NaN can only come from an invalid operation.
[[gnu::cold, gnu::noinline]] EvalError NotFinite(long double x) {
  return std::isnan(x) ? kInvalidOp : kOverflow;
}

// Stores a double that may lie beyond the range; one compare on the fast path.
[[gnu::always_inline]] inline EvalError Put(ValueSlot* slot, double d) {
  if (__builtin_expect(!(std::fabs(d) <= DBL_MAX), 0)) return NotFinite(d);
  *slot = d;
  return kNoError;
}
// Rounds an extended result once to a double and stores it. The fast test
// runs on the extended value against DBL_MAX (a cheap 64-bit constant for the
// FPU); only beyond it does the rounded double decide.
[[gnu::noinline]] EvalError PutBeyondMax(ValueSlot* slot, long double x) {
  double d = double(x);
  if (!(std::fabs(d) <= DBL_MAX)) return NotFinite(x);
  *slot = d;
  return kNoError;
}
[[gnu::always_inline]] inline EvalError PutX(ValueSlot* slot, long double x) {
  if (__builtin_expect(!(std::fabs(x) <= static_cast<long double>(DBL_MAX)), 0))
    return PutBeyondMax(slot, x);
  *slot = double(x);
  return kNoError;
}

// Passes an error on to the caller at once.
#define KV_CHECK(expr)                           \
  do {                                           \
    const EvalError kv_error_ = (expr);          \
    if (kv_error_ != kNoError) return kv_error_; \
  } while (0)

// Integer power by squaring, lowest bit first; the base is squared only while
// higher bits remain, so no needless intermediate overflow arises.
EvalError IntPower(long double a, int32_t n, long double& out) {
  uint32_t bits = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  long double result = 1.0L;
  long double base = a;
  while (bits != 0) {
    if (bits & 1u) result *= base;
    bits >>= 1;
    if (bits != 0) base *= base;
  }
  // The FPU would trap an overflow of the extended range itself.
  if (std::isinf(result)) return kOverflow;
  if (n < 0) {
    if (result == 0.0L) return kZeroDivide;
    result = 1.0L / result;
  }
  out = result;
  return kNoError;
}

EvalError RealPower(double a, double b, long double& out) {
  if (b == 0.0) return out = 1.0L, kNoError;
  if (a == 0.0 && b > 0.0) return out = 0.0L, kNoError;
  if (std::trunc(b) == b && std::fabs(b) <= 2147483647.0) return IntPower(a, int32_t(b), out);
  if (a < 0.0) return kInvalidOp;
  if (a == 0.0) return kZeroDivide;
  out = std::pow(a, b);
  return kNoError;
}

// Also refuses NaN, whose conversion would be undefined.
EvalError TruncInt(long double x, int64_t& out) {
  if (!(std::fabs(x) < kTwoPow63)) return kInvalidOp;
  out = int64_t(x);
  return kNoError;
}

// The domain of the logarithms: 0 is a division by zero, negatives are invalid.
inline EvalError CheckLogArgument(double x) {
  if (x == 0.0) return kZeroDivide;
  if (x < 0.0) return kInvalidOp;
  return kNoError;
}

EvalError FnTan(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) < double(kTwoPow63))) return kInvalidOp;
  *r->Result = std::tan(x);
  return kNoError;
}

EvalError FnSin(OperationRecord* r) {
  double x = *r->Arg1;
  *r->Result = std::fabs(x) < double(kTwoPow63) ? std::sin(x) : 0.0;
  return kNoError;
}

EvalError FnCos(OperationRecord* r) {
  double x = *r->Arg1;
  *r->Result = std::fabs(x) < double(kTwoPow63) ? std::cos(x) : 0.0;
  return kNoError;
}

// (e^x - e^-x) / 2 and (e^x + e^-x) / 2; the library's versions avoid the
// cancellation of the plain formula near 0 and overflow at the same bound.
EvalError FnSinh(OperationRecord* r) {
  return Put(r->Result, std::sinh(*r->Arg1));
}
EvalError FnCosh(OperationRecord* r) {
  return Put(r->Result, std::cosh(*r->Arg1));
}

EvalError FnArcTan(OperationRecord* r) {
  *r->Result = std::atan(*r->Arg1);
  return kNoError;
}

EvalError FnCoTan(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) < double(kTwoPow63))) return kInvalidOp;
  double t = std::tan(x);
  if (t == 0.0) return kZeroDivide;
  return PutX(r->Result, 1.0L / t);
}

EvalError FnExp(OperationRecord* r) {
  return Put(r->Result, std::exp(*r->Arg1));
}

// Forming ln 2 * log2 x in extended precision would give the same double.
EvalError FnLn(OperationRecord* r) {
  double x = *r->Arg1;
  KV_CHECK(CheckLogArgument(x));
  *r->Result = std::log(x);
  return kNoError;
}

EvalError FnLog10(OperationRecord* r) {
  double x = *r->Arg1;
  KV_CHECK(CheckLogArgument(x));
  *r->Result = std::log10(x);
  return kNoError;
}

EvalError FnLog2(OperationRecord* r) {
  double x = *r->Arg1;
  KV_CHECK(CheckLogArgument(x));
  *r->Result = std::log2(x);
  return kNoError;
}

EvalError FnSqrt(OperationRecord* r) {
  double x = *r->Arg1;
  if (x < 0.0) return kInvalidOp;
  *r->Result = std::sqrt(x);
  return kNoError;
}

EvalError FnAbs(OperationRecord* r) {
  *r->Result = std::fabs(*r->Arg1);
  return kNoError;
}

// TRUNC and INT: no integer range limit, the value stays a real.
EvalError FnTrunc(OperationRecord* r) {
  *r->Result = std::trunc(*r->Arg1);
  return kNoError;
}

// The defining formulas (TRUNC(x + 1) for a positive fraction, TRUNC(x - 1)
// for a negative one, computed exactly in extended precision) give exactly
// ceil and floor for every double, signed zeros included.
EvalError FnCeil(OperationRecord* r) {
  *r->Result = std::ceil(*r->Arg1);
  return kNoError;
}
EvalError FnFloor(OperationRecord* r) {
  *r->Result = std::floor(*r->Arg1);
  return kNoError;
}

EvalError FnHeav(OperationRecord* r) {
  *r->Result = *r->Arg1 >= 0.0 ? 1.0 : 0.0;
  return kNoError;
}

EvalError FnSign(OperationRecord* r) {
  double x = *r->Arg1;
  *r->Result = x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0);
  return kNoError;
}

EvalError FnZero(OperationRecord* r) {
  *r->Result = *r->Arg1 == 0.0 ? 0.0 : 1.0;
  return kNoError;
}

// The divisor is 2/pi, not 2pi: the phase comes out scaled accordingly.
// t is held as a double, so it must fit into one; beyond 2^63 it has no
// 64-bit integer to round to.
EvalError FnPh(OperationRecord* r) {
  long double q = *r->Arg1 / kTwoOverPi;
  double t = double(q);
  if (!(std::fabs(t) <= DBL_MAX)) return NotFinite(t);
  if (!(std::fabs(t) < double(kTwoPow63))) return kInvalidOp;
  long double rounded = std::nearbyint(t);  // ties to even in the default mode
  return PutX(r->Result, (t - rounded) * kTwoPi);
}

EvalError FnRnd(OperationRecord* r) {
  long double n = std::trunc(*r->Arg1);
  *r->Result = double(n * NextRandom());
  return kNoError;
}

EvalError FnRandom(OperationRecord* r) {
  *r->Result = double(NextRandom());
  return kNoError;
}

EvalError FnMax(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  *r->Result = a >= b ? a : b;
  return kNoError;
}

EvalError FnMin(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  *r->Result = a < b ? a : b;
  return kNoError;
}

// log2 b / log2 a; the logarithm of b is taken (and fails) first. Extended
// precision keeps exact cases such as LOGN(10,1000) exact.
EvalError FnLogN(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  KV_CHECK(CheckLogArgument(b));
  long double lb = std::log2(static_cast<long double>(b));
  KV_CHECK(CheckLogArgument(a));
  long double la = std::log2(static_cast<long double>(a));
  if (la == 0.0L) {
    if (lb == 0.0L) return kInvalidOp;
    return kZeroDivide;
  }
  return PutX(r->Result, lb / la);
}

// The angle of (a, b), from -pi/2 to 3pi/2.
EvalError FnArg(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  long double angle;
  if (a > 0.0)
    angle = std::atan(static_cast<long double>(b) / a);
  else if (a < 0.0)
    angle = std::atan(static_cast<long double>(b) / a) + kPi;
  else
    angle = b > 0.0 ? kHalfPi : -kHalfPi;
  *r->Result = double(angle);
  return kNoError;
}

// ---------------------------------------------------------------- extended set

EvalError FnArcSin(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) <= 1.0)) return kInvalidOp;
  *r->Result = std::asin(x);
  return kNoError;
}

EvalError FnArcCos(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) <= 1.0)) return kInvalidOp;
  *r->Result = std::acos(x);
  return kNoError;
}

// The angle between 0 and pi whose cotangent is x: pi/2 - arctan x, taken as
// arctan(1/x) so that large x lose nothing to cancellation.
EvalError FnArcCot(OperationRecord* r) {
  double x = *r->Arg1;
  long double angle;
  if (x > 0.0)
    angle = std::atan(1.0L / x);
  else if (x < 0.0)
    angle = kPi + std::atan(1.0L / x);
  else
    angle = kHalfPi;
  *r->Result = double(angle);
  return kNoError;
}

EvalError FnTanh(OperationRecord* r) {
  *r->Result = std::tanh(*r->Arg1);
  return kNoError;
}

EvalError FnArSinh(OperationRecord* r) {
  *r->Result = std::asinh(*r->Arg1);
  return kNoError;
}

EvalError FnArCosh(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(x >= 1.0)) return kInvalidOp;
  *r->Result = std::acosh(x);
  return kNoError;
}

// The poles at 1 and -1 are divisions by zero, as LN(0) is; beyond them the
// value is invalid, as LN of a negative number is.
EvalError FnArTanh(OperationRecord* r) {
  double x = *r->Arg1;
  if (std::fabs(x) == 1.0) return kZeroDivide;
  if (!(std::fabs(x) < 1.0)) return kInvalidOp;
  *r->Result = std::atanh(x);
  return kNoError;
}

// Whole numbers 0 to 170 only; 171! lies beyond the double range.
EvalError FnFact(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(x >= 0.0 && x <= double(kMaxFactorial)) || std::trunc(x) != x) return kInvalidOp;
  *r->Result = kFactorials[int(x)];
  return kNoError;
}

// Halves away from zero.
EvalError FnRound(OperationRecord* r) {
  *r->Result = std::round(*r->Arg1);
  return kNoError;
}

// In extended precision: the double version misses perfect cubes (27 gives
// 3.0000000000000004), the extended one rounds them to the exact root.
EvalError FnCbrt(OperationRecord* r) {
  *r->Result = double(std::cbrt(static_cast<long double>(*r->Arg1)));
  return kNoError;
}

EvalError FnHypot(OperationRecord* r) {
  return Put(r->Result, std::hypot(*r->Arg1, *r->Arg2));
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
inline EvalError PutAngleResult(ValueSlot* slot, long double v) {
  return PutX(slot, v == 0.0L ? 0.0L : v);
}

EvalError FnSinDeg(OperationRecord* r) {
  double x = *r->Arg1;
  int q;
  double y;
  SplitQuadrant(x, q, y);
  long double v = (q % 2 == 0) ? SinQuadrant(y) : CosQuadrant(y);
  if (q >= 2) v = -v;
  return PutAngleResult(r->Result, x < 0.0 ? -v : v);
}

EvalError FnCosDeg(OperationRecord* r) {
  int q;
  double y;
  SplitQuadrant(*r->Arg1, q, y);
  long double v = (q % 2 == 0) ? CosQuadrant(y) : SinQuadrant(y);
  if (q == 1 || q == 2) v = -v;
  return PutAngleResult(r->Result, v);
}

// The tangent has no value at odd multiples of 90 degrees.
EvalError FnTanDeg(OperationRecord* r) {
  double x = *r->Arg1;
  double a = std::fmod(std::fabs(x), 180.0);
  if (a == 90.0) return kInvalidOp;
  long double v = a == 0.0 ? 0.0L : (a < 90.0 ? TanQuadrant(a) : -TanQuadrant(180.0 - a));
  return PutAngleResult(r->Result, x < 0.0 ? -v : v);
}

// The cotangent's poles at multiples of 180 degrees are divisions by zero, as
// COTAN(0) is in radians.
EvalError FnCoTanDeg(OperationRecord* r) {
  double x = *r->Arg1;
  double a = std::fmod(std::fabs(x), 180.0);
  if (a == 0.0) return kZeroDivide;
  long double v = a == 90.0 ? 0.0L : (a < 90.0 ? CotQuadrant(a) : -CotQuadrant(180.0 - a));
  return PutAngleResult(r->Result, x < 0.0 ? -v : v);
}

// arctan t in degrees, exact at 0 and +-1.
long double ArcTanDegrees(long double t) {
  if (t == 0.0L) return t;
  if (std::fabs(t) == 1.0L) return std::copysign(45.0L, t);
  return std::atan(t) * kDegreesPerRadian;
}

EvalError FnArcTanDeg(OperationRecord* r) {
  *r->Result = double(ArcTanDegrees(*r->Arg1));
  return kNoError;
}

EvalError FnArcSinDeg(OperationRecord* r) {
  double x = *r->Arg1;
  double a = std::fabs(x);
  if (!(a <= 1.0)) return kInvalidOp;
  long double v = a == 1.0   ? 90.0L
                  : a == 0.5 ? 30.0L
                             : std::asin(static_cast<long double>(a)) * kDegreesPerRadian;
  *r->Result = double(x < 0.0 ? -v : v);
  return kNoError;
}

EvalError FnArcCosDeg(OperationRecord* r) {
  double x = *r->Arg1;
  if (!(std::fabs(x) <= 1.0)) return kInvalidOp;
  long double v = x == 1.0    ? 0.0L
                  : x == 0.5  ? 60.0L
                  : x == 0.0  ? 90.0L
                  : x == -0.5 ? 120.0L
                  : x == -1.0 ? 180.0L
                              : std::acos(static_cast<long double>(x)) * kDegreesPerRadian;
  *r->Result = double(v);
  return kNoError;
}

// Between 0 and 180 degrees, as ARCCOT in radians.
EvalError FnArcCotDeg(OperationRecord* r) {
  double x = *r->Arg1;
  long double v;
  if (x > 0.0)
    v = ArcTanDegrees(1.0L / x);
  else if (x < 0.0)
    v = 180.0L + ArcTanDegrees(1.0L / x);
  else
    v = 90.0L;
  *r->Result = double(v);
  return kNoError;
}

// ARG in degrees: from -90 to 270.
EvalError FnArgDeg(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  long double angle;
  if (a > 0.0)
    angle = ArcTanDegrees(static_cast<long double>(b) / a);
  else if (a < 0.0)
    angle = ArcTanDegrees(static_cast<long double>(b) / a) + 180.0L;
  else
    angle = b > 0.0 ? 90.0L : -90.0L;
  *r->Result = double(angle);
  return kNoError;
}

// ---------------------------------------------------------------- operators

EvalError StepNothing(OperationRecord*) {
  return kNoError;
}

// Negation cannot leave the double range: no check.
EvalError StepNegate(OperationRecord* r) {
  *r->Result = -*r->Arg1;
  return kNoError;
}

EvalError StepAdd(OperationRecord* r) {
  return PutX(r->Result, static_cast<long double>(*r->Arg1) + *r->Arg2);
}

EvalError StepSubtract(OperationRecord* r) {
  return PutX(r->Result, static_cast<long double>(*r->Arg1) - *r->Arg2);
}

EvalError StepMultiply(OperationRecord* r) {
  return PutX(r->Result, static_cast<long double>(*r->Arg1) * *r->Arg2);
}

EvalError StepDivide(OperationRecord* r) {
  double a = *r->Arg1, b = *r->Arg2;
  if (b == 0.0) return a == 0.0 ? kInvalidOp : kZeroDivide;
  return PutX(r->Result, static_cast<long double>(a) / b);
}

// Both operands are truncated (a first) to 64-bit integers, which cannot be
// -2^63, so the quotient never overflows; C++ division truncates toward zero
// and the remainder takes the sign of the dividend.
EvalError StepModulo(OperationRecord* r) {
  int64_t a, b;
  KV_CHECK(TruncInt(*r->Arg1, a));
  KV_CHECK(TruncInt(*r->Arg2, b));
  if (b == 0) return kDivByZero;
  *r->Result = double(a % b);
  return kNoError;
}

EvalError StepIntegerDivide(OperationRecord* r) {
  int64_t a, b;
  KV_CHECK(TruncInt(*r->Arg1, a));
  KV_CHECK(TruncInt(*r->Arg2, b));
  if (b == 0) return kDivByZero;
  *r->Result = double(a / b);
  return kNoError;
}

// The exponent is the low 32 bits of Trunc(b), read as a signed integer.
EvalError StepIntegerPower(OperationRecord* r) {
  double a = *r->Arg1;
  int64_t t;
  KV_CHECK(TruncInt(*r->Arg2, t));
  long double p;
  KV_CHECK(IntPower(a, static_cast<int32_t>(static_cast<uint32_t>(t)), p));
  return PutX(r->Result, p);
}

EvalError StepRealPower(OperationRecord* r) {
  long double p;
  KV_CHECK(RealPower(*r->Arg1, *r->Arg2, p));
  return PutX(r->Result, p);
}

EvalError StepSquare(OperationRecord* r) {
  long double a = *r->Arg1;
  return PutX(r->Result, a * a);
}

EvalError StepCube(OperationRecord* r) {
  long double a = *r->Arg1;
  return PutX(r->Result, (a * a) * a);
}

EvalError StepFourthPower(OperationRecord* r) {
  long double a = *r->Arg1;
  long double s = a * a;
  return PutX(r->Result, s * s);
}

// The raising form of a step routine: what records carry and callers call.
template <TStepRoutine Step>
void Raising(OperationRecord* r) {
  if (const EvalError e = Step(r); e != kNoError) [[unlikely]]
    RaiseEvalError(e);
}

// A routine this file does not know (a caller's own): its exception caught
// and reported, so that every record can run in the evaluation program.
EvalError StepByRaising(OperationRecord* r) {
  try {
    r->Routine(r);
    return kNoError;
  } catch (const EInvalidOp&) {
    return kInvalidOp;
  } catch (const EZeroDivide&) {
    return kZeroDivide;
  } catch (const EOverflow&) {
    return kOverflow;
  } catch (const EDivByZero&) {
    return kDivByZero;
  }
}

#undef KV_CHECK

}  // namespace

int64_t TruncToInt64(long double x) {
  int64_t n;
  if (const EvalError e = TruncInt(x, n); e != kNoError) RaiseEvalError(e);
  return n;
}

void StoreResult(ValueSlot* slot, long double x) {
  if (const EvalError e = PutX(slot, x); e != kNoError) RaiseEvalError(e);
}

long double NextRandom() {
  RandomSeed = RandomSeed * 134775813u + 1u;
  return RandomSeed * kTwoPowMinus32;
}

void RoutineNothing(OperationRecord* r) {
  StepNothing(r);
}
void RoutineNegate(OperationRecord* r) {
  StepNegate(r);
}
void RoutineAdd(OperationRecord* r) {
  Raising<StepAdd>(r);
}
void RoutineSubtract(OperationRecord* r) {
  Raising<StepSubtract>(r);
}
void RoutineMultiply(OperationRecord* r) {
  Raising<StepMultiply>(r);
}
void RoutineDivide(OperationRecord* r) {
  Raising<StepDivide>(r);
}
void RoutineModulo(OperationRecord* r) {
  Raising<StepModulo>(r);
}
void RoutineIntegerDivide(OperationRecord* r) {
  Raising<StepIntegerDivide>(r);
}
void RoutineIntegerPower(OperationRecord* r) {
  Raising<StepIntegerPower>(r);
}
void RoutineRealPower(OperationRecord* r) {
  Raising<StepRealPower>(r);
}
void RoutineSquare(OperationRecord* r) {
  Raising<StepSquare>(r);
}
void RoutineCube(OperationRecord* r) {
  Raising<StepCube>(r);
}
void RoutineFourthPower(OperationRecord* r) {
  Raising<StepFourthPower>(r);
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

namespace {

// The step form of each KindTable entry.
constexpr TStepRoutine kKindSteps[16] = {
    StepNothing, StepNothing,     StepNegate,        StepAdd,          StepSubtract,  StepMultiply,
    StepDivide,  StepModulo,      StepIntegerDivide, StepIntegerPower, StepRealPower, StepSquare,
    StepCube,    StepFourthPower, nullptr,           nullptr,
};

// A row for a function; the routine is the raising form of its step.
template <TStepRoutine Step>
constexpr FunctionEntry Row(const char* name, const char* pattern, uint8_t flags = 0) {
  return {name, Raising<Step>, Step, pattern, flags, nullptr, nullptr};
}
// A row whose routine is one of the operators'.
constexpr FunctionEntry Row(const char* name, TRoutine routine, TStepRoutine step,
                            const char* pattern) {
  return {name, routine, step, pattern, 0, nullptr, nullptr};
}
// A row that takes or gives an angle, with its routine for degrees.
template <TStepRoutine Step, TStepRoutine DegreeStep>
constexpr FunctionEntry AngleRow(const char* name, const char* pattern, uint8_t flags) {
  return {name, Raising<Step>, Step, pattern, flags, Raising<DegreeStep>, DegreeStep};
}

// Every function, in the order of registration: the standard functions of
// one argument, then of two, then the extended ones in the same order.
constexpr FunctionEntry kFunctions[] = {
    AngleRow<FnTan, FnTanDeg>("TAN", "TAN(x)", kTakesAngle),
    AngleRow<FnSin, FnSinDeg>("SIN", "SIN(x)", kTakesAngle),
    AngleRow<FnCos, FnCosDeg>("COS", "COS(x)", kTakesAngle),
    Row<FnSinh>("SINH", "SINH(x)"),
    Row<FnCosh>("COSH", "COSH(x)"),
    AngleRow<FnArcTan, FnArcTanDeg>("ARCTAN", "ARCTAN(x)", kGivesAngle),
    AngleRow<FnCoTan, FnCoTanDeg>("COTAN", "COTAN(x)", kTakesAngle),
    Row<FnExp>("EXP", "EXP(x)"),
    Row<FnLn>("LN", "LN(x)"),
    Row<FnLog10>("LOG10", "LOG10(x)"),
    Row<FnLog2>("LOG2", "LOG2(x)"),
    Row("SQR", RoutineSquare, StepSquare, "SQR(x)"),
    Row<FnSqrt>("SQRT", "SQRT(x)"),
    Row<FnAbs>("ABS", "ABS(x)"),
    Row<FnTrunc>("TRUNC", "TRUNC(x)"),
    Row<FnTrunc>("INT", "INT(x)"),
    Row<FnCeil>("CEIL", "CEIL(x)"),
    Row<FnFloor>("FLOOR", "FLOOR(x)"),
    Row<FnHeav>("HEAV", "HEAV(x)"),
    Row<FnSign>("SIGN", "SIGN(x)"),
    Row<FnZero>("ZERO", "ZERO(x)"),
    Row<FnPh>("PH", "PH(x)"),
    Row<FnRnd>("RND", "RND(n)"),
    Row<FnRandom>("RANDOM", "RANDOM(x)"),

    Row<FnMax>("MAX", "MAX(a,b)", kTwoArguments),
    Row<FnMin>("MIN", "MIN(a,b)", kTwoArguments),
    {"POWER", RoutineRealPower, StepRealPower, "POWER(a,b)", kTwoArguments, nullptr, nullptr},
    {"INTPOWER", RoutineIntegerPower, StepIntegerPower, "INTPOWER(a,n)", kTwoArguments, nullptr,
     nullptr},
    Row<FnLogN>("LOGN", "LOGN(a,b)", kTwoArguments),
    AngleRow<FnArg, FnArgDeg>("ARG", "ARG(a,b)", kTwoArguments | kGivesAngle),

    AngleRow<FnArcSin, FnArcSinDeg>("ARCSIN", "ARCSIN(x)", kExtended | kGivesAngle),
    AngleRow<FnArcCos, FnArcCosDeg>("ARCCOS", "ARCCOS(x)", kExtended | kGivesAngle),
    AngleRow<FnArcCot, FnArcCotDeg>("ARCCOT", "ARCCOT(x)", kExtended | kGivesAngle),
    Row<FnTanh>("TANH", "TANH(x)", kExtended),
    Row<FnArSinh>("ARSINH", "ARSINH(x)", kExtended),
    Row<FnArCosh>("ARCOSH", "ARCOSH(x)", kExtended),
    Row<FnArTanh>("ARTANH", "ARTANH(x)", kExtended),
    Row<FnFact>("FACT", "FACT(n)", kExtended),
    Row<FnRound>("ROUND", "ROUND(x)", kExtended),
    Row<FnCbrt>("CBRT", "CBRT(x)", kExtended),

    Row<FnHypot>("HYPOT", "HYPOT(a,b)", kExtended | kTwoArguments),
};

constexpr int Group(const FunctionEntry& f) {
  return (f.flags & kExtended ? 2 : 0) + (f.flags & kTwoArguments ? 1 : 0);
}

// The rows of one group: with and without the extended flag, of one or two
// arguments. The groups follow each other as listed above.
constexpr size_t GroupStart(int group) {
  size_t i = 0;
  for (int g = 0; g < group; ++g)
    while (i < std::size(kFunctions) && Group(kFunctions[i]) == g) ++i;
  return i;
}
constexpr size_t GroupSize(int group) {
  size_t n = 0;
  for (const FunctionEntry& f : kFunctions) n += Group(f) == group;
  return n;
}
constexpr bool GroupsInOrder() {
  for (size_t i = 1; i < std::size(kFunctions); ++i)
    if (Group(kFunctions[i]) < Group(kFunctions[i - 1])) return false;
  return true;
}
static_assert(GroupsInOrder(), "the function rows are grouped: standard, then extended");

// From each raising routine to its step form, for building the evaluation
// program: open addressing on the routine's address, filled once.
class StepTable {
 public:
  StepTable() {
    for (size_t k = 0; k < std::size(kKindSteps); ++k)
      if (KindTable[k]) Add(KindTable[k], kKindSteps[k]);
    for (const FunctionEntry& f : kFunctions) {
      Add(f.routine, f.step);
      if (f.degrees) Add(f.degrees, f.degreeStep);
    }
  }
  TStepRoutine Find(TRoutine routine) const {
    for (size_t i = Hash(routine);; i = (i + 1) % kSize) {
      if (keys_[i] == routine) return steps_[i];
      if (!keys_[i]) return StepByRaising;
    }
  }

 private:
  static constexpr size_t kSize = 256;  // more than twice the routines
  static size_t Hash(TRoutine r) {
    return size_t((reinterpret_cast<uintptr_t>(r) >> 4) * 0x9E3779B97F4A7C15ull >> 56) % kSize;
  }
  void Add(TRoutine routine, TStepRoutine step) {
    size_t i = Hash(routine);
    while (keys_[i] && keys_[i] != routine) i = (i + 1) % kSize;
    keys_[i] = routine;
    steps_[i] = step;
  }
  TRoutine keys_[kSize] = {};
  TStepRoutine steps_[kSize] = {};
};

}  // namespace

constexpr std::span<const FunctionEntry> Functions(kFunctions);
constexpr std::span<const FunctionEntry> OneArgFunctionList(kFunctions + GroupStart(0),
                                                            GroupSize(0));
constexpr std::span<const FunctionEntry> TwoArgFunctionList(kFunctions + GroupStart(1),
                                                            GroupSize(1));
constexpr std::span<const FunctionEntry> ExtendedOneArgFunctionList(kFunctions + GroupStart(2),
                                                                    GroupSize(2));
constexpr std::span<const FunctionEntry> ExtendedTwoArgFunctionList(kFunctions + GroupStart(3),
                                                                    GroupSize(3));

TRoutine DegreeRoutine(std::string_view name) {
  for (const FunctionEntry& f : kFunctions)
    if (f.degrees && CompareText(f.name, name) == 0) return f.degrees;
  return nullptr;
}

TStepRoutine StepRoutineOf(TRoutine routine) {
  static const StepTable table;
  return table.Find(routine);
}

}  // namespace p10
