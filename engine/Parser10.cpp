// TParser: the component around the compiler, the operation list and its
// evaluation program, and the variable and function tables.
#include "Parser10.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "NativeCode.h"
#include "P10Build.h"
#include "Parser10Routines.h"

// ---------------------------------------------------------------- helpers

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpCase(c);
  return r;
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(UpCase(a[i]));
    const unsigned char y = static_cast<unsigned char>(UpCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool IsValidIdent(std::string_view name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// ---------------------------------------------------------------- NameTable

template <typename T>
size_t NameTable<T>::LowerBound(std::string_view name) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), name,
      [](const Entry& e, std::string_view n) { return CompareText(e.name, n) < 0; });
  return static_cast<size_t>(it - entries_.begin());
}

template <typename T>
const T* NameTable<T>::Find(std::string_view name) const {
  const size_t i = LowerBound(name);
  if (i < entries_.size() && CompareText(entries_[i].name, name) == 0) return &entries_[i].value;
  return nullptr;
}

template <typename T>
bool NameTable<T>::Add(std::string_view name, T value) {
  const size_t i = LowerBound(name);
  if (i < entries_.size() && CompareText(entries_[i].name, name) == 0) return false;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(i),
                  Entry{std::string(name), value});
  maxLength_ = std::max(maxLength_, name.size());
  return true;
}

template <typename T>
bool NameTable<T>::Remove(std::string_view name) {
  const size_t i = LowerBound(name);
  if (i >= entries_.size() || CompareText(entries_[i].name, name) != 0) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

template class NameTable<ValueSlot*>;
template class NameTable<TRoutine>;

// ---------------------------------------------------------------- list

size_t ResolveRoutines(OperationRecord* list) {
  size_t count = 0;
  for (OperationRecord* r = list; r; r = r->Next, ++count)
    if (r->Kind < kFunction1) r->Routine = p10::KindTable[r->Kind];
  return count;
}

std::vector<EvaluationStep> EmitEvaluationCode(OperationRecord* list, size_t count) {
  std::vector<EvaluationStep> program;
  if (count == 0) return program;
  program.reserve(count);
  for (OperationRecord* r = list; r; r = r->Next) program.push_back({r->Routine, r});
  return program;
}

// Every slot the list refers to is freed exactly once, variable slots never.
// A slot appears in several records when it is shared (a lone literal's Arg1
// and Result, a result read by a later record), so the slots are collected,
// those of variables dropped, duplicates removed, and each freed once.
void ReleaseProgram(OperationRecord*& list, const NameTable<ValueSlot*>& variables) {
  std::vector<ValueSlot*> slots;
  for (OperationRecord* r = list; r; r = r->Next)
    for (ValueSlot* slot : {r->Arg1, r->Arg2, r->Result})
      if (slot) slots.push_back(slot);
  std::vector<ValueSlot*> variableSlots;
  variableSlots.reserve(variables.Entries().size());
  for (const auto& e : variables.Entries()) variableSlots.push_back(e.value);
  std::sort(variableSlots.begin(), variableSlots.end());
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (ValueSlot* slot : slots)
    if (!std::binary_search(variableSlots.begin(), variableSlots.end(), slot)) delete slot;
  while (list) {
    OperationRecord* next = list->Next;
    delete list;
    list = next;
  }
}

// ---------------------------------------------------------------- TParser

TParser::TParser() {
  RegisterFunctions();
  variableTable_.Reserve(16);
  const std::pair<const char*, double*> predefined[] = {{"A", &A}, {"B", &B}, {"C", &C}, {"D", &D},
                                                        {"E", &E}, {"X", &X}, {"Y", &Y}, {"T", &T}};
  for (auto [name, field] : predefined) variableTable_.Add(name, field);
}

TParser::~TParser() {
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
    const TRoutine degrees = angleInDegrees_ ? p10::DegreeRoutine(f.name) : nullptr;
    table.Add(f.name, degrees ? degrees : f.routine);
  };
  for (const auto& f : p10::OneArgFunctionList) add(oneArgFunctions_, f);
  for (const auto& f : p10::TwoArgFunctionList) add(twoArgFunctions_, f);
  if (!extendedFunctions_) return;
  for (const auto& f : p10::ExtendedOneArgFunctionList) add(oneArgFunctions_, f);
  for (const auto& f : p10::ExtendedTwoArgFunctionList) add(twoArgFunctions_, f);
}

void TParser::SetExtendedFunctions(bool on) {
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
  native_.reset();
  ::ReleaseProgram(list_, variableTable_);
  program_.clear();
}

void TParser::SetExpression(const std::string& text) {
  ReleaseProgram();
  expression_ = text;
  if (text.empty()) return;
  try {
    list_ = BuildOperationList(text, variableTable_, oneArgFunctions_, twoArgFunctions_,
                               CompileOptions{pascalNumberformat_, decimalSeparator_});
  } catch (const EMathParserError& e) {
    if (!OnParserError) throw;
    OnParserError(this, e);
    return;
  }
  program_ = EmitEvaluationCode(list_, ResolveRoutines(list_));
  native_ = NativeProgram::Translate(list_, &variableTable_);
  if (native_) nativeEntry_ = native_->Entry();
}

long double TParser::Value() {
  if (nativeEntry_) return nativeEntry_();
  if (program_.empty()) return 0;
  for (const EvaluationStep& step : program_) step.routine(step.record);
  return *program_.back().record->Result;
}

ValueSlot* TParser::DefineVariable(const std::string& name, long double value) {
  if (ValueSlot* const* held = variableTable_.Find(name)) {
    p10::StoreResult(*held, value);
    return *held;
  }
  if (!IsValidIdent(name)) throw EBadName(name);
  const std::string upper = UpperCase(name);
  if (upper.find("DIV") != std::string::npos || upper.find("MOD") != std::string::npos)
    throw EBadName(upper);
  auto slot = std::make_unique<ValueSlot>(0.0);
  p10::StoreResult(slot.get(), value);
  variableTable_.Add(upper, slot.get());
  return slot.release();
}

bool TParser::HasVariable(std::string_view name) const {
  return variableTable_.Find(name) != nullptr;
}

void TParser::RemoveVariable(const std::string& name) {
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
