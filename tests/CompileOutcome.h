// What compiling a text gives, as text, for comparing two ways of compiling
// (the tests and the compile fuzzer): the error's class and message, or each
// record's kind, routine and operands (variables by name, literals by their
// full extended value, results by the record that writes them).
#pragma once

#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "P10Build.h"
#include "Parser10.h"

inline std::string CompileOutcome(const TParser& p, const std::string& text,
                                  const CompileOptions& options) {
  OperationRecord* list = nullptr;
  try {
    list = BuildOperationList(text, p.VariableTable(), p.OneArgFunctions(), p.TwoArgFunctions(),
                              options);
  } catch (const Exception& e) {
    return std::string(typeid(e).name()) + ": " + e.Message();
  }
  std::ostringstream out;
  std::vector<const ValueSlot*> results;
  auto operand = [&](const ValueSlot* slot) {
    if (!slot) return std::string("-");
    for (const auto& v : p.VariableTable().Entries())
      if (v.value == slot) return "var " + v.name;
    for (size_t i = 0; i < results.size(); ++i)
      if (results[i] == slot) return "result " + std::to_string(i);
    std::ostringstream value;
    value.precision(21);  // tells every two 64-bit mantissas apart
    value << "literal " << *slot;
    return value.str();
  };
  for (const OperationRecord* r = list; r; r = r->Next) {
    out << int(r->Kind) << " " << reinterpret_cast<const void*>(r->Routine) << " "
        << operand(r->Arg1) << ", " << operand(r->Arg2) << "; ";
    results.push_back(r->Result);
  }
  ReleaseProgram(list, p.VariableTable());
  return out.str();
}
