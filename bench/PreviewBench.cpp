// The preview while typing: what one key costs (one preview of the whole
// edit text), for a short text, for the 1,945-character one, with many user
// variables to mirror, and for the slowest texts of the longest length that
// is previewed at all. A key must never wait: well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "Calculator.h"
#include "Preview.h"
#include "RandomExpressionText.h"
#include "Suites.h"
#include "TestSupport.h"

namespace {

const char kShort[] = "(A+B)*SIN(X/2)-SQRT(Y)^3/4";

void RunPreview(benchmark::State& state, const std::string& text, int variables) {
  NoHost host;
  TCalculator calc(host);
  SetPreviewMessages(calc.MessageTable);
  for (int i = 0; i < variables; ++i) calc.SetVariable("V" + std::to_string(i), i);
  TPreviewer preview(calc);
  TPreviewKind kind = TPreviewKind::Empty;
  for (auto _ : state) kind = preview.Preview(text).Kind;
  state.counters["chars"] = double(text.size());
  state.SetLabel(kind == TPreviewKind::Value ? "value" : "no value");
}

// Typing the short text key by key: each prefix previewed once.
void BM_PreviewTypingShort(benchmark::State& state) {
  NoHost host;
  TCalculator calc(host);
  TPreviewer preview(calc);
  const std::string text = kShort;
  for (auto _ : state)
    for (size_t n = 1; n <= text.size(); ++n)
      benchmark::DoNotOptimize(preview.Preview(text.substr(0, n)));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PreviewTypingShort)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// head + unit... up to the longest previewed length.
std::string AtLimit(const std::string& head, const std::string& unit,
                    const std::string& tail = "") {
  std::string s = head;
  while (s.size() + unit.size() + tail.size() <= kPreviewMaxLength) s += unit;
  return s + tail;
}
std::string NestedAtLimit(const std::string& open, const std::string& inner,
                          const std::string& close) {
  const size_t n = (kPreviewMaxLength - inner.size()) / (open.size() + close.size());
  std::string s;
  for (size_t i = 0; i < n; ++i) s += open;
  s += inner;
  for (size_t i = 0; i < n; ++i) s += close;
  return s;
}

const bool kRegistered = [] {
  const struct {
    std::string id;
    std::string text;
    int variables;
  } cases[] = {
      {"short", kShort, 0},
      {"short/1000vars", kShort, 1000},
      {"1945chars", LongCompileText(), 0},
      {"limit/sub_chain", AtLimit("1", "-1"), 0},
      {"limit/mixed_chain", AtLimit("X", "+1-Y*2/A-B"), 0},
      {"limit/operators_only", AtLimit("1", "+-*/^"), 0},
      {"limit/nested_brackets", NestedAtLimit("(", "1", ")"), 0},
      {"limit/nested_MAX", NestedAtLimit("MAX(1,", "X", ")"), 0},
      {"limit/commas", AtLimit("MAX(1", ",1", ")"), 0},
      {"limit/unknown_names", AtLimit("", "FOO+"), 0},
      {"limit/random_1", RandomExpressionText(1).Make(kPreviewMaxLength), 0},
      {"limit/random_2", RandomExpressionText(2).Make(kPreviewMaxLength), 0},
  };
  for (const auto& c : cases)
    benchmark::RegisterBenchmark(("Preview/" + c.id).c_str(), RunPreview, c.text, c.variables)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime();
  return true;
}();

}  // namespace
