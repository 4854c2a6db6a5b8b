// kv_bench: runs the suites, then prints each evaluation ratio against
// muparser and, as its last line, their geometric mean.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "Suites.h"

namespace {

// Console output as usual, and the ns per iteration of every run kept.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // Evaluation runs on this thread: CPU time is steadier on a busy
      // machine. Compiling may use a thread of its own: real time.
      bool real = run.benchmark_name().compare(0, 8, "Compile/") == 0;
      double t = real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
      double ns = t * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto [it, fresh] = ns_.emplace(run.benchmark_name(), ns);
      if (!fresh && ns < it->second) it->second = ns;  // best of repetitions
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& Results() const { return ns_; }

 private:
  std::map<std::string, double> ns_;
};

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

void PrintSummary(const std::map<std::string, double>& ns) {
  std::printf("\n%-24s %12s %12s %8s\n", "evaluation", "ours ns", "muparser ns", "ratio");
  double logSum = 0;
  int pairs = 0;
  for (const auto& [name, ours] : ns) {
    const std::string suffix = "/ours";
    if (!StartsWith(name, "Eval/") || name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    std::string id = name.substr(5, name.size() - 5 - suffix.size());
    auto peer = ns.find("Eval/" + id + "/muparser");
    if (peer == ns.end()) continue;
    double ratio = ours / peer->second;
    std::printf("%-24s %12.1f %12.1f %8.2f%s\n", id.c_str(), ours, peer->second, ratio,
                ratio > 2.0 ? "  (above 2.0)" : "");
    logSum += std::log(ratio);
    ++pairs;
  }

  double worst = 0;
  std::string worstName;
  for (const auto& [name, t] : ns) {
    if (StartsWith(name, "Compile/2000chars"))
      std::printf("\ncompile 2000 chars: %.1f us (target below 1000 us)\n", t / 1e3);
    if (StartsWith(name, "Compile/worst/") && t > worst) worst = t, worstName = name;
  }
  if (!worstName.empty())
    std::printf("slowest 32767-char text: %s, %.2f ms (target at most 100 ms)\n",
                worstName.c_str() + 14, worst / 1e6);

  if (pairs > 0)
    std::printf("evaluation geomean ratio vs muparser: %.3f\n", std::exp(logSum / pairs));
  else
    std::printf("evaluation geomean ratio vs muparser: n/a\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterEvaluationBenchmarks();
  RegisterCompileBenchmarks();
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter.Results());
  return 0;
}
