// The expression engine: TParser compiles an expression text once into a flat
// list of operation records and evaluates that list at every read of Value().
//
// Slots hold IEEE doubles; every operation computes in 80-bit extended
// precision and rounds once, when it stores its result into its slot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Parser10Errors.h"

using ValueSlot = double;

struct OperationRecord;
class NativeProgram;
// A routine reads its operand slots and writes its result slot.
using TRoutine = void (*)(OperationRecord*);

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
  TRoutine routine;
  OperationRecord* record;
};

class TParser {
 public:
  using TParserExceptionEvent = std::function<void(TParser* sender, const Exception& e)>;

  TParser();
  ~TParser();
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  // Evaluates the compiled expression; 0 when there is none.
  long double Value();
  // Assigning the value has no effect.
  void SetValue(long double) {}

  const std::string& Expression() const { return expression_; }
  // Stores and compiles the text (compiles also when it equals the current one).
  void SetExpression(const std::string& text);

  bool PascalNumberformat() const { return pascalNumberformat_; }
  void SetPascalNumberformat(bool on) { pascalNumberformat_ = on; }
  // The locale's decimal separator, used only when PascalNumberformat is false.
  char DecimalSeparator() const { return decimalSeparator_; }
  void SetDecimalSeparator(char c) { decimalSeparator_ = c; }

  TParserExceptionEvent OnParserError;

  // The extended functions (ARCSIN, ARCCOS, ARCCOT, TANH, ARSINH, ARCOSH,
  // ARTANH, FACT, ROUND, CBRT and the two-argument HYPOT); off by default, and
  // then those names are unknown. Like PascalNumberformat, a change affects
  // the next compile only: a compiled expression keeps the routines it has.
  bool ExtendedFunctions() const { return extendedFunctions_; }
  void SetExtendedFunctions(bool on);
  // Angles in degrees: SIN, COS, TAN, COTAN take degrees, ARCTAN, ARG and the
  // extended ARCSIN, ARCCOS, ARCCOT give degrees; off by default (radians).
  // Affects the next compile only, as above.
  bool AngleInDegrees() const { return angleInDegrees_; }
  void SetAngleInDegrees(bool on);

  // Defines or updates a variable; returns its slot.
  ValueSlot* DefineVariable(const std::string& name, long double value);
  bool HasVariable(std::string_view name) const;
  void RemoveVariable(const std::string& name);
  void RemoveAllVariables();

  // The predefined variables, design-time properties of the component.
  double A = 0, B = 0, C = 0, D = 0, E = 0, X = 0, Y = 0, T = 0;

  const NameTable<ValueSlot*>& VariableTable() const { return variableTable_; }
  const NameTable<TRoutine>& OneArgFunctions() const { return oneArgFunctions_; }
  const NameTable<TRoutine>& TwoArgFunctions() const { return twoArgFunctions_; }
  // The head of the compiled list, or nullptr.
  const OperationRecord* OperationList() const { return list_; }
  size_t OperationCount() const { return program_.size(); }
  // Whether the compiled list runs as native code rather than routine by routine.
  bool RunsNativeCode() const { return native_ != nullptr; }

 private:
  void RegisterFunctions();
  void ReleaseProgram();
  bool IsOwnField(const ValueSlot* slot) const;

  std::vector<EvaluationStep> program_;     // EvaluationCode; empty when no list
  std::unique_ptr<NativeProgram> native_;   // the same program as native code, if any
  long double (*nativeEntry_)() = nullptr;  // native_'s code, called straight from Value
  std::string expression_;
  bool pascalNumberformat_ = true;
  bool extendedFunctions_ = false;
  bool angleInDegrees_ = false;
  char decimalSeparator_ = '.';
  NameTable<ValueSlot*> variableTable_;
  OperationRecord* list_ = nullptr;
  NameTable<TRoutine> oneArgFunctions_;
  NameTable<TRoutine> twoArgFunctions_;
};

// Counts the records and sets the routine of every record whose kind is
// below kFunction1 from the kind table.
size_t ResolveRoutines(OperationRecord* list);
// Builds the evaluation program: one step per record, in list order.
std::vector<EvaluationStep> EmitEvaluationCode(OperationRecord* list, size_t count);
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
