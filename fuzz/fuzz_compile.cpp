// Compiles and evaluates arbitrary text in both number formats. Engine
// errors are expected answers; anything else escaping, a crash, a sanitizer
// report, a broken invariant, or a quick candidate search that answers
// otherwise than the literal one is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "CompileOutcome.h"
#include "P10Build.h"
#include "Parser10.h"

namespace {

// A first byte below the blank is no text: it switches the extended functions
// (bit 0) and angles in degrees (bit 1) on, so that their names and routines
// are reached too, while every other input means what it always meant.
struct Switches {
  bool extended = false, degrees = false;
  void Apply(TParser& parser) const {
    parser.SetExtendedFunctions(extended);
    parser.SetAngleInDegrees(degrees);
  }
};

// Compiles with the given literal syntax; evaluates a few times when it compiled.
void CompileAndEvaluate(const std::string& text, bool pascal, const Switches& switches) {
  TParser parser;
  switches.Apply(parser);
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
void CompileWithHandler(const std::string& text, const Switches& switches) {
  TParser parser;
  switches.Apply(parser);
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

// Both ways of trying candidates give the same list or the same error.
void CompareSearches(const std::string& text, bool pascal, const Switches& switches) {
  if (text.size() > 4096) return;  // the literal way is slow on long texts
  TParser p;
  switches.Apply(p);
  CompileOptions quick{pascal, ','};
  CompileOptions literal = quick;
  literal.literalSearch = true;
  if (CompileOutcome(p, text, quick) != CompileOutcome(p, text, literal)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Switches switches;
  if (size > 0 && data[0] < ' ') {
    switches.extended = data[0] & 1;
    switches.degrees = data[0] & 2;
    ++data, --size;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  CompileAndEvaluate(text, true, switches);
  CompileAndEvaluate(text, false, switches);
  CompileWithHandler(text, switches);
  CompareSearches(text, true, switches);
  CompareSearches(text, false, switches);
  return 0;
}
