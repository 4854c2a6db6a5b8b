// The benchmark suites of kv_bench, registered from main in this order.
#pragma once

#include <string>
#include <vector>

// Evaluation: "Eval/<id>/ours" next to "Eval/<id>/muparser" for each id.
void RegisterEvaluationBenchmarks();
// Compile times: "Compile/<id>"; the worst texts are "Compile/worst/<id>".
void RegisterCompileBenchmarks();

struct NamedExpression {
  std::string id;
  std::string text;
};
// Shared with the compile suite: the evaluation texts are typical ones.
const std::vector<NamedExpression>& EvaluationSuite();
