// The engine's list types: the name tables, the evaluation program made
// from a list and run step by step, and the list's release.
#include "OperationList.h"

#include <algorithm>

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
  for (OperationRecord* r = list; r; r = r->Next)
    program.push_back({p10::StepRoutineOf(r->Routine), r});
  return program;
}

EvalError RunEvaluationCode(const std::vector<EvaluationStep>& program) {
  for (const EvaluationStep& step : program)
    if (const EvalError e = step.routine(step.record); e != kNoError) [[unlikely]]
      return e;
  return kNoError;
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

// ---------------------------------------------------------------- errors

void RaiseEvalError(EvalError error) {
  switch (error) {
    case kInvalidOp:
      throw EInvalidOp();
    case kZeroDivide:
      throw EZeroDivide();
    case kOverflow:
      throw EOverflow();
    case kDivByZero:
      throw EDivByZero();
    case kNoError:
      break;
  }
  throw EParserInternalError("TParser internal error");
}

// Taken from the exceptions themselves, so the two ways of reporting an
// error can never tell different texts.
const std::string& EvalErrorMessage(EvalError error) {
  static const std::string kMessages[] = {std::string(), EInvalidOp().Message(),
                                          EZeroDivide().Message(), EOverflow().Message(),
                                          EDivByZero().Message()};
  const auto i = static_cast<size_t>(error);
  return i < std::size(kMessages) ? kMessages[i] : kMessages[0];
}
