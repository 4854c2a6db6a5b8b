// kv_bench: runs the suites, then prints each evaluation ratio against
// muparser (native code, and the interpreter beside it), what the native
// translation adds to compiling, what sampling a curve with errors costs
// beside one without, and, as its last line, the geometric mean of the
// native ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "Suites.h"

namespace {

// A string shorter than the prefix compares all of itself against it and so never matches;
// position 0 is always valid, so no length check is needed here.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The size test comes first because s.size() - suffix.size() is unsigned and would wrap around for
// a string shorter than the suffix.
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Console output as usual, and the ns per iteration of every run kept.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Failed runs and the aggregate rows of repeated benchmarks (mean, median, deviation) are
  // skipped, so only single repetitions reach Keep; the console still gets every run unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // The name as registered: no "/repeats:", "/min_time:" or
      // "/process_time" parts.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // CPU time is steadier than real time on a busy machine; the compile
      // suite measures it for the whole process.
      double ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // ns is in nanoseconds whatever unit the benchmark registered: a kMicrosecond run reporting
      // 12.5 gives 12.5 * 1e9 / 1e6 = 12500.
      Keep(name, ns);
      // Times a benchmark reports itself, as counters named "..._ns".
      for (const auto& [counter, value] : run.counters)
        if (EndsWith(counter, "_ns")) Keep(name + "/" + counter, value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& Results() const { return ns_; }

 private:
  void Keep(const std::string& name, double ns) {
    // The first repetition inserts; later ones under the same name only lower the kept value, so
    // times 105, 98 and 101 keep 98.
    auto [it, fresh] = ns_.emplace(name, ns);
    if (!fresh && ns < it->second) it->second = ns;  // best of repetitions
  }
  std::map<std::string, double> ns_;
};

// A time, or "-" when the run is missing.
std::string Ns(const std::map<std::string, double>& ns, const std::string& name) {
  // Missing means no run under that name was kept, either because it was never registered or
  // because it ended with an error.
  auto it = ns.find(name);
  if (it == ns.end()) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", it->second);
  return buf;
}

// The map is ordered by name, so the rows come in alphabetical order of their ids, and the
// companion runs are looked up by building their names from the id.
void PrintSummary(const std::map<std::string, double>& ns) {
  std::printf("\n%-24s %12s %14s %12s %8s %12s\n", "evaluation", "ours ns", "interpreter ns",
              "muparser ns", "ratio", "interp ratio");
  double logSum = 0, interpLogSum = 0;
  int pairs = 0, interpPairs = 0;
  for (const auto& [name, ours] : ns) {
    if (!StartsWith(name, "Eval/") || !EndsWith(name, "/ours")) continue;
    // "Eval/" and "/ours" are five characters each: "Eval/trig/ours" has 14, and substr(5, 4)
    // leaves "trig".
    std::string id = name.substr(5, name.size() - 5 - 5);
    auto peer = ns.find("Eval/" + id + "/muparser");
    // Without a muparser time there is no ratio, and the id stays out of both geometric means.
    if (peer == ns.end()) continue;
    double ratio = ours / peer->second;
    auto interp = ns.find("Eval/" + id + "/interpreter");
    std::string interpRatio = "-";
    if (interp != ns.end()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.2f", interp->second / peer->second);
      interpRatio = buf;
      // The geometric mean is the exponent of the mean logarithm: ratios 0.5 and 2 give logs
      // -0.693 and +0.693, mean 0, geomean 1.
      interpLogSum += std::log(interp->second / peer->second);
      ++interpPairs;
    }
    std::printf("%-24s %12.1f %14s %12.1f %8.2f %12s%s\n", id.c_str(), ours,
                Ns(ns, "Eval/" + id + "/interpreter").c_str(), peer->second, ratio,
                interpRatio.c_str(), ratio > 1.2 ? "  (above 1.2)" : "");
    logSum += std::log(ratio);
    ++pairs;
  }

  auto long2000 = ns.find("Compile/2000chars");
  if (long2000 != ns.end())
    std::printf("\ncompile of the 2000-char expression: %.1f us (target below 1000 us)\n",
                long2000->second / 1e3);
  for (const char* id : {"typical", "2000chars"}) {
    auto with = ns.find(std::string("Compile/") + id);
    auto without = ns.find(std::string("Compile/") + id + "/interpreter");
    if (with == ns.end() || without == ns.end()) continue;
    // Relative cost of the native code: 110 us with it and 100 us without prints +10 %.
    std::printf("compile of %s: %.1f us with native code, %.1f us without: +%.0f %%%s\n", id,
                with->second / 1e3, without->second / 1e3,
                100 * (with->second / without->second - 1),
                std::string(id) == "2000chars" ? " (target at most 25 %)" : "");
    auto translation = ns.find(std::string("Compile/") + id + "/native_translation");
    if (translation != ns.end())
      std::printf("  the translation alone: %.1f us, %.0f %% of the compile without it\n",
                  translation->second / 1e3, 100 * translation->second / without->second);
  }
  double worst = 0;
  std::string worstName;
  // Over the worst texts in both number formats (the decimal comma's own
  // worst texts are among the second).
  for (const auto& [name, t] : ns) {
    // Only a time above every earlier one replaces the worst; substr(14) strips "Compile/worst/",
    // while substr(8) strips only "Compile/", so a locale case keeps "locale_worst/" in the
    // printed name.
    if (t <= worst) continue;
    if (StartsWith(name, "Compile/worst/"))
      worst = t, worstName = name.substr(14);
    else if (StartsWith(name, "Compile/locale_worst/"))
      worst = t, worstName = name.substr(8);
  }
  if (!worstName.empty())
    std::printf("slowest 32767-char text: %s, %.2f ms (target at most 100 ms)\n", worstName.c_str(),
                worst / 1e6);
  // Both times are in ns, so their quotient needs no unit conversion.
  if (!worstName.empty() && long2000 != ns.end())
    std::printf(
        "compile worst-case ratio (worst 32,000-character text / 1,945-character text): %.1f "
        "(target at most 16)\n",
        worst / long2000->second);

  // Counters are kept as the run name plus "/" and the counter name, which is how these keys are
  // formed.
  auto shortWith = ns.find("Compile/short/native_ns");
  auto shortWithout = ns.find("Compile/short/interpreter_ns");
  if (shortWith != ns.end() && shortWithout != ns.end())
    std::printf(
        "native translation cost on a short compile (compile with / without native code, "
        "2+3*X): %.2f (target at most 1.3)\n",
        shortWith->second / shortWithout->second);
  auto sampleSqrt = ns.find("BM_PlotSample1000/1");
  auto sampleSinc = ns.find("BM_PlotSample1000/0");
  if (sampleSqrt != ns.end() && sampleSinc != ns.end())
    std::printf("plot sampling over 1,000 columns, SQRT(X) / SIN(X)/X: %.2f (target at most 2)\n",
                sampleSqrt->second / sampleSinc->second);

  auto previewShort = ns.find("Preview/short");
  auto previewLong = ns.find("Preview/1945chars");
  if (previewShort != ns.end() && previewLong != ns.end())
    std::printf("preview per key: short text %.1f us, 1,945-character text %.1f us\n",
                previewShort->second / 1e3, previewLong->second / 1e3);
  double previewWorst = 0;
  // The slowest of all preview runs at the length limit; zero stays when none ran, and the line is
  // then left out.
  for (const auto& [name, t] : ns)
    if (StartsWith(name, "Preview/limit/")) previewWorst = std::max(previewWorst, t);
  if (previewWorst > 0)
    std::printf("slowest preview at the longest previewed length: %.2f ms (target below 16 ms)\n",
                previewWorst / 1e6);
  if (interpPairs > 0)
    std::printf("interpreter geomean ratio vs muparser: %.3f\n",
                std::exp(interpLogSum / interpPairs));
  // Printed even when no pair was measured, so the last line always carries this label.
  if (pairs > 0)
    std::printf("evaluation geomean ratio vs muparser: %.3f\n", std::exp(logSum / pairs));
  else
    std::printf("evaluation geomean ratio vs muparser: n/a\n");
}

}  // namespace

// Initialize takes out the library's own flags; anything left is unknown and ends the program with
// 1 before any benchmark is registered. Registration has to come before RunSpecifiedBenchmarks,
// and the summary reads the reporter's kept times only after all runs are done.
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
