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

}  // namespace p10
