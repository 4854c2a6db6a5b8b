// Compiles and evaluates arbitrary text. Engine errors are expected answers;
// anything else escaping, a crash, a sanitizer report or a broken invariant
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Parser10.h"

namespace {

// Compiles with the given literal syntax; evaluates a few times when it compiled.
void CompileAndEvaluate(const std::string& text, bool pascal) {
  TParser parser;
  parser.SetPascalNumberformat(pascal);
  parser.SetDecimalSeparator(',');
  parser.X = 1.5;
  parser.Y = -2;
  parser.A = 0;
  parser.B = 1e300;
  try {
    parser.SetExpression(text);
  } catch (const Exception&) {
    if (parser.OperationList() != nullptr || parser.Value() != 0) std::abort();
    return;
  }
  if (parser.OperationCount() > 1000) std::abort();  // 20 levels of 50 at most
  for (int i = 0; i < 3; ++i) {
    try {
      parser.Value();
    } catch (const Exception&) {
    }
    parser.X = -parser.X * 7;
  }
}

// With a handler the failure goes to the handler and the text stays.
void CompileWithHandler(const std::string& text) {
  TParser parser;
  int calls = 0;
  parser.OnParserError = [&](TParser*, const Exception&) { ++calls; };
  try {
    parser.SetExpression(text);
  } catch (const EMathParserError&) {
    std::abort();  // the handler should have taken it
  } catch (const Exception&) {
    return;  // literal errors always reach the caller
  }
  if (parser.Expression() != text || calls > 1) std::abort();
  if (calls == 1 && (parser.OperationList() != nullptr || parser.Value() != 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CompileAndEvaluate(text, true);
  CompileAndEvaluate(text, false);
  CompileWithHandler(text);
  return 0;
}
