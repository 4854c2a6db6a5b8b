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

#include "OperationList.h"

class NativeProgram;

// What an evaluation gave: the value, or the error it stopped at (the value
// is then 0).
struct Evaluation {
  long double Value = 0;
  EvalError Error = kNoError;
  bool Ok() const { return Error == kNoError; }
  // The message Value() would raise the error with; empty without an error.
  const std::string& Message() const { return EvalErrorMessage(Error); }
};

class TParser {
 public:
  using TParserExceptionEvent = std::function<void(TParser* sender, const Exception& e)>;

  TParser();
  ~TParser();
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  // Evaluates the compiled expression; 0 when there is none. Raises the
  // arithmetic error the evaluation stops at.
  long double Value();
  // The same evaluation, reporting its error instead of raising it: for
  // callers that meet errors often (a plot across a pole or outside the
  // domain), where an exception per sample would cost more than the sample.
  Evaluation Evaluate() noexcept;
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
  // Whether the compiled list runs as native code rather than routine by
  // routine. A list is translated only once it has been evaluated a few
  // times (a single calculation would not earn back the translation); asking
  // translates it at once, so the answer holds for every later evaluation.
  bool RunsNativeCode();

  // Evaluations that run the routines before a list is translated.
  static constexpr int kEvaluationsBeforeTranslation = 3;

 private:
  void RegisterFunctions();
  void ReleaseProgram();
  void TranslateNow();
  // Counts an evaluation on the interpreter; true once the list has become
  // native code.
  bool CountEvaluation();
  bool IsOwnField(const ValueSlot* slot) const;

  std::vector<EvaluationStep> program_;     // EvaluationCode; empty when no list
  std::unique_ptr<NativeProgram> native_;   // the same program as native code, if any
  long double (*nativeEntry_)() = nullptr;  // native_'s code, called straight from Value
  const EvalError* nativeError_ = nullptr;  // where native_'s code leaves its error
  int untilTranslation_ = 0;                // interpreted evaluations left; 0: none due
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
