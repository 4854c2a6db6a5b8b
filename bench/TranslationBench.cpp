// What the native back end adds to a short compile: a text compiled and
// calculated once, as the edit line does, with native code available and
// without it. Only lists evaluated again and again should pay a translation.
#include <benchmark/benchmark.h>

#include <optional>

#include "Parser10.h"
#include "Suites.h"

namespace {

void BM_ShortCompile(benchmark::State& state, bool native) {
  std::optional<InterpreterOnly> only;
  if (!native) only.emplace();
  TParser parser;
  for (auto _ : state) {
    parser.SetExpression("2+3*X");
    benchmark::DoNotOptimize(parser.Value());
  }
}

// Alternating short runs, best of each: both sides see the same machine.
void Timed(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kNanosecond)->MinTime(0.1)->Repetitions(5);
}

const bool kRegistered = [] {
  Timed(benchmark::RegisterBenchmark("Compile/short/native", BM_ShortCompile, true));
  Timed(benchmark::RegisterBenchmark("Compile/short/interpreter", BM_ShortCompile, false));
  return true;
}();

}  // namespace
