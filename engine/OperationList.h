// The engine's list types: the slots, the operation records the compiler
// builds, the name tables, and the evaluation program made from a list. The
// compiler, the routines and the native back end need these and nothing of
// the TParser component around them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Parser10Errors.h"

using ValueSlot = double;

struct OperationRecord;
// A routine reads its operand slots and writes its result slot; it raises
// the arithmetic errors as exceptions.
using TRoutine = void (*)(OperationRecord*);

// The arithmetic error an evaluation stopped at, as a value: what the
// routines raise as EInvalidOp, EZeroDivide, EOverflow and EDivByZero.
enum EvalError : int {
  kNoError = 0,
  kInvalidOp = 1,
  kZeroDivide = 2,
  kOverflow = 3,
  kDivByZero = 4,
};
// The same routine in the form the evaluation program runs: it reports its
// error instead of raising it, and leaves the result slot as it was then.
using TStepRoutine = EvalError (*)(OperationRecord*);

// Raises the exception of error (kNoError is not an error).
[[noreturn]] void RaiseEvalError(EvalError error);
// The message that error's exception carries; empty for kNoError.
const std::string& EvalErrorMessage(EvalError error);

enum OperationKind : uint8_t {
  kVariable = 0,  // the single record of a lone literal or variable
  kConstant = 1,  // marks a literal term while compiling; no record carries it
  kNegate = 2,
  kAdd = 3,
  kSubtract = 4,
  kMultiply = 5,
  kDivide = 6,
  kModulo = 7,
  kIntegerDivide = 8,
  kIntegerPower = 9,
  kRealPower = 10,
  kSquare = 11,
  kCube = 12,
  kFourthPower = 13,
  kFunction1 = 14,
  kFunction2 = 15,
};

struct OperationRecord {
  ValueSlot* Arg1 = nullptr;
  ValueSlot* Arg2 = nullptr;
  ValueSlot* Result = nullptr;
  OperationRecord* Next = nullptr;
  TRoutine Routine = nullptr;
  uint8_t Kind = kVariable;
};

// A name table sorted by name, compared without regard to ASCII letter case.
template <typename T>
class NameTable {
 public:
  struct Entry {
    std::string name;
    T value;
  };
  // Returns nullptr when the name is not held.
  const T* Find(std::string_view name) const;
  // False when the name is held already (the table keeps the old entry).
  bool Add(std::string_view name, T value);
  bool Remove(std::string_view name);
  void Clear() {
    entries_.clear();
    maxLength_ = 0;
  }
  void Reserve(size_t n) { entries_.reserve(n); }
  const std::vector<Entry>& Entries() const { return entries_; }
  // The longest name held; lets lookups refuse longer texts at once.
  size_t MaxNameLength() const { return maxLength_; }

 private:
  size_t LowerBound(std::string_view name) const;
  std::vector<Entry> entries_;
  size_t maxLength_ = 0;
};

// One step of the evaluation program: a routine and its own record.
struct EvaluationStep {
  TStepRoutine routine;
  OperationRecord* record;
};

// Counts the records and sets the routine of every record whose kind is
// below kFunction1 from the kind table.
size_t ResolveRoutines(OperationRecord* list);
// Builds the evaluation program: one step per record, in list order, each
// with the reporting form of its record's routine.
std::vector<EvaluationStep> EmitEvaluationCode(OperationRecord* list, size_t count);
// Runs the program once; the error of the first step that fails, and then
// no later step runs.
EvalError RunEvaluationCode(const std::vector<EvaluationStep>& program);
// Frees every record and the slots the list owns; variable slots never.
void ReleaseProgram(OperationRecord*& list, const NameTable<ValueSlot*>& variables);

// The process-wide state of RND and RANDOM; 0 at program start.
extern uint32_t RandomSeed;

// ASCII upper case; the engine's texts know no other letters.
inline char UpCase(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
std::string UpperCase(std::string_view s);
// Compares without regard to ASCII letter case: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);
// Not empty; a letter or "_" first; letters, digits and "_" after it.
bool IsValidIdent(std::string_view name);
