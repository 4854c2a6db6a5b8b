// kv_bench: runs the suites, then prints each evaluation ratio against
// muparser and, as its last line, their geometric mean.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "Suites.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Console output as usual, and the ns per iteration of every run kept.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      // CPU time is steadier than real time on a busy machine; the compile
      // suite measures it for the whole process.
      double ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (EndsWith(name, "/process_time")) name.resize(name.size() - 13);
      auto [it, fresh] = ns_.emplace(name, ns);
      if (!fresh && ns < it->second) it->second = ns;  // best of repetitions
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& Results() const { return ns_; }

 private:
  std::map<std::string, double> ns_;
};

void PrintSummary(const std::map<std::string, double>& ns) {
  std::printf("\n%-24s %12s %12s %8s\n", "evaluation", "ours ns", "muparser ns", "ratio");
  double logSum = 0;
  int pairs = 0;
  for (const auto& [name, ours] : ns) {
    if (!StartsWith(name, "Eval/") || !EndsWith(name, "/ours")) continue;
    std::string id = name.substr(5, name.size() - 5 - 5);
    auto peer = ns.find("Eval/" + id + "/muparser");
    if (peer == ns.end()) continue;
    double ratio = ours / peer->second;
    std::printf("%-24s %12.1f %12.1f %8.2f%s\n", id.c_str(), ours, peer->second, ratio,
                ratio > 2.0 ? "  (above 2.0)" : "");
    logSum += std::log(ratio);
    ++pairs;
  }

  auto long2000 = ns.find("Compile/2000chars");
  if (long2000 != ns.end())
    std::printf("\ncompile of the 2000-char expression: %.1f us (target below 1000 us)\n",
                long2000->second / 1e3);
  double worst = 0;
  std::string worstName;
  for (const auto& [name, t] : ns)
    if (StartsWith(name, "Compile/worst/") && t > worst) worst = t, worstName = name.substr(14);
  if (!worstName.empty())
    std::printf("slowest 32767-char text: %s, %.2f ms (target at most 100 ms)\n", worstName.c_str(),
                worst / 1e6);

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
