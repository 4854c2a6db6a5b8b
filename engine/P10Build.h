// The expression compiler: turns an expression text into the operation list
// that TParser evaluates. Nothing is evaluated here.
#pragma once

#include <string>

#include "OperationList.h"

struct CompileOptions {
  bool pascalNumberformat = true;
  char decimalSeparator = '.';  // used only without the Pascal number format
  // Tries every candidate position in text order, the slow way whose
  // answers the quick one must match; for comparing the two.
  bool literalSearch = false;
  // When set, counts the recognisers run on ranges not met before: a bound
  // on the work that does not depend on the machine.
  size_t* recognitions = nullptr;
  // When set, counts the outcomes asked for, remembered ones too: a bound on
  // the search's steps.
  size_t* lookups = nullptr;
};

// Returns the head of a new operation list, or raises one of the engine's
// errors (or EOverflow / EInvalidOp for literals) after releasing everything
// it had built. Texts longer than MaxExpressionLength are refused as too
// complex before any work is done.
OperationRecord* BuildOperationList(const std::string& expression,
                                    const NameTable<ValueSlot*>& variables,
                                    const NameTable<TRoutine>& oneArgFunctions,
                                    const NameTable<TRoutine>& twoArgFunctions,
                                    const CompileOptions& options);

constexpr size_t MaxExpressionLength = 1 << 20;

// The deepest nesting of operations (ETooManyNestings beyond it) and the most
// operations on one nesting level (EExpressionTooComplex beyond it). They size
// the compiler's table, so raising one raises the table with it.
constexpr int MaxNestingLevels = 20;
constexpr int MaxOperationsPerLevel = 50;
