// TParser: the component around the compiler, the operation list and its
// evaluation program, and the variable and function tables.
#include "Parser10.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "NativeCode.h"
#include "P10Build.h"
#include "Parser10Routines.h"

// ---------------------------------------------------------------- TParser

TParser::TParser() {
  // The function tables are filled before any variable exists. The eight predefined variables
  // enter the table as addresses of this object's own fields, so the table points into the parser;
  // IsOwnField keeps those slots from ever being deleted.
  RegisterFunctions();
  variableTable_.Reserve(16);
  const std::pair<const char*, double*> predefined[] = {{"A", &A}, {"B", &B}, {"C", &C}, {"D", &D},
                                                        {"E", &E}, {"X", &X}, {"Y", &Y}, {"T", &T}};
  for (auto [name, field] : predefined) variableTable_.Add(name, field);
}

TParser::~TParser() {
  // The compiled list is released while the slots it may refer to still exist; only then are the
  // variables removed.
  ReleaseProgram();
  RemoveAllVariables();
}

// Fills both function tables afresh from the options: the standard set,
// then the extended one, each name with its degree routine in degree mode.
void TParser::RegisterFunctions() {
  oneArgFunctions_.Clear();
  twoArgFunctions_.Clear();
  oneArgFunctions_.Reserve(32);
  twoArgFunctions_.Reserve(8);
  auto add = [this](NameTable<TRoutine>& table, const p10::FunctionEntry& f) {
    // The degree routine is used only in degree mode and only when the entry has one. For example,
    // SINH has none, so it keeps its radian routine in either mode.
    const TRoutine degrees = angleInDegrees_ ? f.degrees : nullptr;
    table.Add(f.name, degrees ? degrees : f.routine);
  };
  for (const auto& f : p10::OneArgFunctionList) add(oneArgFunctions_, f);
  for (const auto& f : p10::TwoArgFunctionList) add(twoArgFunctions_, f);
  // The extended rows are added after the standard ones, into the same two tables.
  if (!extendedFunctions_) return;
  for (const auto& f : p10::ExtendedOneArgFunctionList) add(oneArgFunctions_, f);
  for (const auto& f : p10::ExtendedTwoArgFunctionList) add(twoArgFunctions_, f);
}

void TParser::SetExtendedFunctions(bool on) {
  // An unchanged setting skips the rebuild. Either way, an already compiled list keeps the
  // routines it was built with.
  if (on == extendedFunctions_) return;
  extendedFunctions_ = on;
  RegisterFunctions();
}

void TParser::SetAngleInDegrees(bool on) {
  if (on == angleInDegrees_) return;
  angleInDegrees_ = on;
  RegisterFunctions();
}

bool TParser::IsOwnField(const ValueSlot* slot) const {
  return slot == &A || slot == &B || slot == &C || slot == &D || slot == &E || slot == &X ||
         slot == &Y || slot == &T;
}

void TParser::ReleaseProgram() {
  nativeEntry_ = nullptr;
  nativeError_ = nullptr;
  // Zero means no translation is due, so CountEvaluation stays idle until the next compile sets
  // it.
  untilTranslation_ = 0;
  native_.reset();
  ::ReleaseProgram(list_, variableTable_);
  program_.clear();
}

void TParser::SetExpression(const std::string& text) {
  ReleaseProgram();
  expression_ = text;
  // With no list, Value returns 0 and Evaluate reports no error.
  if (text.empty()) return;
  try {
    list_ = BuildOperationList(text, variableTable_, oneArgFunctions_, twoArgFunctions_,
                               CompileOptions{pascalNumberformat_, decimalSeparator_});
  } catch (const EMathParserError& e) {
    // Without a handler the error propagates. With one, it is reported, and the parser keeps the
    // text but has no program.
    if (!OnParserError) throw;
    OnParserError(this, e);
    return;
  }
  program_ = EmitEvaluationCode(list_, ResolveRoutines(list_));
  // Whether native code may be had is settled now, as the environment is
  // at this compile; the translation itself waits for repeated evaluations.
  if (NativeProgram::Available()) untilTranslation_ = kEvaluationsBeforeTranslation;
}

void TParser::TranslateNow() {
  untilTranslation_ = 0;
  // If translation fails, native_ stays empty and the interpreter keeps running. Because
  // untilTranslation_ is already 0, no retry follows.
  native_ = NativeProgram::Translate(list_, &variableTable_, NativeProgram::kAlreadyChecked);
  if (!native_) return;
  nativeEntry_ = native_->Entry();
  nativeError_ = native_->ErrorCell();
}

// After the last interpreted evaluation due, so the next one runs native.
bool TParser::CountEvaluation() {
  // Trace: a compile sets the count to 3. Evaluations one and two leave 2 and 1; the third reaches
  // 0 and translates, so the fourth runs native.
  if (untilTranslation_ == 0 || --untilTranslation_ > 0) return false;
  TranslateNow();
  return nativeEntry_ != nullptr;
}

bool TParser::RunsNativeCode() {
  if (untilTranslation_ != 0) TranslateNow();
  return native_ != nullptr;
}

long double TParser::Value() {
  // Native code raises its errors itself: a plain call, nothing to check.
  if (nativeEntry_) return nativeEntry_();
  if (program_.empty()) return 0;
  const EvalError e = RunEvaluationCode(program_);
  // This is counted before any error is raised, so failing evaluations also bring translation
  // nearer.
  CountEvaluation();
  if (e != kNoError) [[unlikely]]
    RaiseEvalError(e);
  return *program_.back().record->Result;
}

Evaluation TParser::Evaluate() noexcept {
  Evaluation result;
  if (nativeEntry_) {
    result.Value = native_->RunReporting();
    // The native code reports through its error cell, which is read after the run; on error the
    // value is forced to 0.
    if (*nativeError_ != kNoError) [[unlikely]] {
      result.Value = 0;
      result.Error = native_->TakeError();
    }
    return result;
  }
  if (program_.empty()) return result;
  result.Error = RunEvaluationCode(program_);
  if (result.Error == kNoError) result.Value = *program_.back().record->Result;
  CountEvaluation();
  return result;
}

ValueSlot* TParser::DefineVariable(const std::string& name, long double value) {
  if (ValueSlot* const* held = variableTable_.Find(name)) {
    // An existing name only gets a new value. StoreResult raises for a value beyond the double
    // range, and the table is left unchanged.
    p10::StoreResult(*held, value);
    return *held;
  }
  if (!IsValidIdent(name)) throw EBadName(name);
  const std::string upper = UpperCase(name);
  // A name containing DIV or MOD anywhere is refused, for example "MODE" or "XDIV".
  if (upper.find("DIV") != std::string::npos || upper.find("MOD") != std::string::npos)
    throw EBadName(upper);
  // The unique_ptr frees the slot if StoreResult raises. Once the slot has been added, the table
  // owns it.
  auto slot = std::make_unique<ValueSlot>(0.0);
  p10::StoreResult(slot.get(), value);
  variableTable_.Add(upper, slot.get());
  return slot.release();
}

bool TParser::HasVariable(std::string_view name) const {
  return variableTable_.Find(name) != nullptr;
}

void TParser::RemoveVariable(const std::string& name) {
  // The expression is cleared first, even for an unknown name, because the compiled list may refer
  // to the slot being removed.
  SetExpression("");
  ValueSlot* const* held = variableTable_.Find(name);
  if (!held) return;
  ValueSlot* slot = *held;
  variableTable_.Remove(name);
  if (!IsOwnField(slot)) delete slot;
}

void TParser::RemoveAllVariables() {
  SetExpression("");
  for (const auto& e : variableTable_.Entries())
    if (!IsOwnField(e.value)) delete e.value;
  variableTable_.Clear();
}
