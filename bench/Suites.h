// The benchmark suites of kv_bench, registered from main in this order.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// Evaluation: "Eval/<id>/ours" (native code where available) next to
// "Eval/<id>/interpreter" and "Eval/<id>/muparser" for each id.
void RegisterEvaluationBenchmarks();
// Compile times: "Compile/<id>"; the worst texts are "Compile/worst/<id>";
// "Compile/<id>/interpreter" compiles without the native translation.
void RegisterCompileBenchmarks();

struct NamedExpression {
  std::string id;
  std::string text;
};
// Shared with the compile suite: the evaluation texts are typical ones.
const std::vector<NamedExpression>& EvaluationSuite();

// The compile suite's long text of everyday terms (1,945 characters).
std::string LongCompileText();

// While one lives, compiles keep to the interpreter (as KV_NO_JIT=1 does).
class InterpreterOnly {
 public:
  InterpreterOnly() { setenv("KV_NO_JIT", "1", 1); }
  ~InterpreterOnly() { unsetenv("KV_NO_JIT"); }
  InterpreterOnly(const InterpreterOnly&) = delete;
  InterpreterOnly& operator=(const InterpreterOnly&) = delete;
};
