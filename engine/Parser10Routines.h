// The operation routines: the kind table for operators and the table of
// functions registered by name. Each routine reads Arg1 (and Arg2), computes
// in extended precision, rounds once into Result, and raises EZeroDivide,
// EInvalidOp, EOverflow or EDivByZero by explicit checks; on error Result
// keeps its previous value. Each has a step form that reports the same error
// instead (TStepRoutine), which the evaluation program runs.
#pragma once

#include <span>
#include <string_view>

#include "OperationList.h"

namespace p10 {

// Indexed by OperationKind; 0 and 1 do nothing, 14 and 15 are empty.
extern const TRoutine KindTable[16];

// What a function row says of its function.
enum FunctionFlag : uint8_t {
  kTwoArguments = 1,  // else one
  kExtended = 2,      // registered only with the extended functions
  kTakesAngle = 4,    // its argument is an angle (degrees in degree mode)
  kGivesAngle = 8,    // its value is an angle (degrees in degree mode)
};

struct FunctionEntry {
  const char* name;
  TRoutine routine;   // in radians
  TStepRoutine step;  // routine's step form
  // How the function is written with its arguments, e.g. "LOGN(a,b)": for
  // the catalog, usage texts and completion.
  const char* pattern;
  uint8_t flags;  // FunctionFlag bits
  // For kTakesAngle and kGivesAngle: the routine in degrees and its step form.
  TRoutine degrees;
  TStepRoutine degreeStep;

  bool TwoArguments() const { return flags & kTwoArguments; }
  bool Extended() const { return flags & kExtended; }
  bool Angle() const { return flags & (kTakesAngle | kGivesAngle); }
};

// Every function: the standard ones of one argument, of two, then the
// extended ones the same way, each group in the order of registration.
extern const std::span<const FunctionEntry> Functions;
// The groups of Functions.
extern const std::span<const FunctionEntry> OneArgFunctionList;
extern const std::span<const FunctionEntry> TwoArgFunctionList;
// The extended set, registered only on request (TParser::SetExtendedFunctions).
extern const std::span<const FunctionEntry> ExtendedOneArgFunctionList;
extern const std::span<const FunctionEntry> ExtendedTwoArgFunctionList;

// The degree routine for a function name, or nullptr when the name takes
// and gives no angle (TParser::SetAngleInDegrees).
TRoutine DegreeRoutine(std::string_view name);
// The step form of a routine; a routine from elsewhere runs in a form that
// catches its exception.
TStepRoutine StepRoutineOf(TRoutine routine);

void RoutineNothing(OperationRecord* r);
void RoutineNegate(OperationRecord* r);
void RoutineAdd(OperationRecord* r);
void RoutineSubtract(OperationRecord* r);
void RoutineMultiply(OperationRecord* r);
void RoutineDivide(OperationRecord* r);
void RoutineModulo(OperationRecord* r);
void RoutineIntegerDivide(OperationRecord* r);
void RoutineIntegerPower(OperationRecord* r);
void RoutineRealPower(OperationRecord* r);
void RoutineSquare(OperationRecord* r);
void RoutineCube(OperationRecord* r);
void RoutineFourthPower(OperationRecord* r);

// Trunc(x) as a 64-bit integer; EInvalidOp when |x| >= 2^63.
int64_t TruncToInt64(long double x);
// Stores x as a double into *slot; EOverflow when it lies beyond the double range.
void StoreResult(ValueSlot* slot, long double x);
// The next random number in [0, 1); advances RandomSeed.
long double NextRandom();

}  // namespace p10
