/*
 * Rebuilds the expression that the parser compiled as muparser text by walking its operation list
 * in order. A map from value slot to text starts out holding the variable names. Each operation's
 * text is then stored under its result slot, so a later operation that reads that slot embeds the
 * whole subexpression. Slots found neither among the variables nor among earlier results are
 * printed as numeric literals. The text of the last operation is the whole expression.
 */
#include "PeerExpression.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>

#include "Parser10Routines.h"

namespace {

// Returns an empty view when the routine is in neither list, and PeerFunction then throws for it
// because no key in its map is empty.
std::string_view FunctionName(TRoutine routine, bool twoArgs) {
  if (twoArgs) {
    for (const p10::FunctionEntry& f : p10::TwoArgFunctionList)
      if (f.routine == routine) return f.name;
  } else {
    for (const p10::FunctionEntry& f : p10::OneArgFunctionList)
      if (f.routine == routine) return f.name;
  }
  return {};
}

std::string PeerFunction(std::string_view ours) {
  static const std::map<std::string_view, std::string> kNames = {
      {"SIN", "sin"},   {"COS", "cos"}, {"TAN", "tan"},   {"ARCTAN", "atan"}, {"SINH", "sinh"},
      {"COSH", "cosh"}, {"EXP", "exp"}, {"LN", "ln"},     {"LOG10", "log10"}, {"LOG2", "log2"},
      {"SQRT", "sqrt"}, {"ABS", "abs"}, {"SIGN", "sign"}, {"MAX", "max"},     {"MIN", "min"},
  };
  auto it = kNames.find(ours);
  if (it == kNames.end())
    throw std::runtime_error(std::string("no muparser function for ").append(ours));
  return it->second;
}

std::string Literal(double v) {
  char buf[40];
  // Negative values are bracketed, so subtracting -2 prints "(X-(-2))" rather than "X--2".
  // Seventeen significant digits are enough for the text to read back as the same double.
  std::snprintf(buf, sizeof buf, v < 0 ? "(%.17g)" : "%.17g", v);
  return buf;
}

}  // namespace

std::string PeerExpression(const TParser& parser) {
  std::map<const ValueSlot*, std::string> text;
  // Keyed by slot address, so any operand that reads a variable's slot prints the variable's name.
  for (const auto& entry : parser.VariableTable().Entries()) text[entry.value] = entry.name;
  auto operand = [&](const ValueSlot* slot) {
    auto it = text.find(slot);
    // A slot that is neither a variable nor an earlier result is a constant, and its current value
    // is printed.
    return it != text.end() ? it->second : Literal(*slot);
  };

  // An empty operation list yields "0".
  std::string last = "0";
  for (const OperationRecord* r = parser.OperationList(); r; r = r->Next) {
    std::string a = r->Arg1 ? operand(r->Arg1) : "";
    std::string b = r->Arg2 ? operand(r->Arg2) : "";
    std::string t;
    switch (r->Kind) {
      case kVariable:
        t = a;
        break;
      case kNegate:
        t = "(-" + a + ")";
        break;
      case kAdd:
        t = "(" + a + "+" + b + ")";
        break;
      case kSubtract:
        t = "(" + a + "-" + b + ")";
        break;
      case kMultiply:
        t = "(" + a + "*" + b + ")";
        break;
      case kDivide:
        t = "(" + a + "/" + b + ")";
        break;
      case kIntegerPower:
      case kRealPower:
        t = "(" + a + "^" + b + ")";
        break;
      case kSquare:
        t = "(" + a + "^2)";
        break;
      case kCube:
        t = "(" + a + "^3)";
        break;
      case kFourthPower:
        t = "(" + a + "^4)";
        break;
      case kFunction1: {
        std::string_view name = FunctionName(r->Routine, false);
        // SQR has no entry in the muparser name map, so it is written as a square.
        t = name == "SQR" ? "(" + a + "^2)" : PeerFunction(name) + "(" + a + ")";
        break;
      }
      case kFunction2:
        t = PeerFunction(FunctionName(r->Routine, true)) + "(" + a + "," + b + ")";
        break;
      default:
        throw std::runtime_error(std::string("no muparser operator for kind ") +
                                 std::to_string(r->Kind));
    }
    // For example, X*2 followed by +1 first stores "(X*2)" under the product's slot, and the
    // addition then yields "((X*2)+1)".
    text[r->Result] = t;
    last = t;
  }
  return last;
}
