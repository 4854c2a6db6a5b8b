// What the native back end adds to a short compile: a text compiled and
// calculated once, as the edit line does, with native code available and
// without it. Only lists evaluated again and again should pay a translation.
//
// The two are timed alternately within one loop, so that both meet the
// same heap, caches and machine load; a benchmark of its own for each came
// out different by the order in which they ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "Parser10.h"
#include "Suites.h"

namespace {

void BM_ShortCompile(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TParser native, interpreted;
  Clock::duration nativeTime{}, interpretedTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    native.SetExpression("2+3*X");
    benchmark::DoNotOptimize(native.Value());
    const auto t1 = Clock::now();
    {
      InterpreterOnly only;
      const auto t2 = Clock::now();
      interpreted.SetExpression("2+3*X");
      benchmark::DoNotOptimize(interpreted.Value());
      interpretedTime += Clock::now() - t2;
    }
    nativeTime += t1 - t0;
  }
  const double n = double(state.iterations());
  state.counters["native_ns"] = std::chrono::duration<double, std::nano>(nativeTime).count() / n;
  state.counters["interpreter_ns"] =
      std::chrono::duration<double, std::nano>(interpretedTime).count() / n;
}
BENCHMARK(BM_ShortCompile)->Name("Compile/short")->MinTime(0.2)->Repetitions(5);

}  // namespace
