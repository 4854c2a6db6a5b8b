// The operation routines: the kind table for operators and the two function
// tables registered by name. Each routine reads Arg1 (and Arg2), computes in
// extended precision, rounds once into Result, and raises EZeroDivide,
// EInvalidOp, EOverflow or EDivByZero by explicit checks; on error Result
// keeps its previous value.
#pragma once

#include "Parser10.h"

namespace p10 {

// Indexed by OperationKind; 0 and 1 do nothing, 14 and 15 are empty.
extern const TRoutine KindTable[16];

struct FunctionEntry {
  const char* name;
  TRoutine routine;
};
// In the order of registration.
extern const FunctionEntry OneArgFunctionList[24];
extern const FunctionEntry TwoArgFunctionList[6];

// The extended set, registered only on request (TParser::SetExtendedFunctions).
extern const FunctionEntry ExtendedOneArgFunctionList[10];
extern const FunctionEntry ExtendedTwoArgFunctionList[1];
// The routines that take or give angles in degrees instead of radians, by the
// name whose routine they replace (TParser::SetAngleInDegrees): SIN, COS,
// TAN, COTAN, ARCTAN, ARG and the extended ARCSIN, ARCCOS, ARCCOT.
extern const FunctionEntry DegreeFunctionList[9];
// The degree routine for a function name, or nullptr when the name takes no angle.
TRoutine DegreeRoutine(std::string_view name);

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
