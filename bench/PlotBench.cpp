// The plot window: one redraw of a 1,000-column plot, evaluation and drawing
// together, and the evaluation alone. A redraw runs while the user drags or
// turns the wheel, so it must stay well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "Calculator.h"
#include "PlotSampler.h"
#include "PlotWidget.h"
#include "TestSupport.h"

namespace {

constexpr int kColumns = 1000;

void EnsureApp() {
  if (QApplication::instance()) return;
  static int argc = 1;
  static char name[] = "kv_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's own globals may be gone at exit before it.
  new QApplication(argc, argv);
}

const char* const kTexts[] = {"SIN(X)/X", "SQRT(X)", "TAN(X)"};

// Evaluate and draw: a plot whose curve area is 1,000 pixels wide, drawn
// into an image with its columns sampled anew each time.
void BM_PlotDraw1000(benchmark::State& state) {
  EnsureApp();
  NoHost host;
  TCalculator calc(host);
  TPlotWidget plot(calc.pParser, ',');
  plot.resize(1100, 600);
  plot.resize(1100 + kColumns - static_cast<int>(plot.PlotArea().width()), 600);
  if (static_cast<int>(plot.PlotArea().width()) != kColumns) {
    state.SkipWithError("the curve area is not 1,000 pixels wide");
    return;
  }
  plot.AddCurve(kTexts[state.range(0)]);
  plot.ResetView();
  QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    plot.Invalidate();
    QPainter painter(&image);
    plot.Render(painter, image.size(), false);
  }
  state.SetLabel(kTexts[state.range(0)]);
  state.counters["columns"] = kColumns;
}
BENCHMARK(BM_PlotDraw1000)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The evaluation alone, with the same pixel height (a 500-pixel view of -5 ... 5).
void BM_PlotSample1000(benchmark::State& state) {
  NoHost host;
  TCalculator calc(host);
  TPlotSampler sampler(calc.pParser);
  sampler.Compile(kTexts[state.range(0)]);
  std::vector<TPlotColumn> columns;
  size_t evaluations = 0;
  for (auto _ : state) {
    sampler.Sample(-10, 10, kColumns, 10.0 / 500, columns);
    evaluations = sampler.Evaluations();
    benchmark::DoNotOptimize(columns.data());
  }
  state.SetLabel(kTexts[state.range(0)]);
  state.counters["evaluations"] = static_cast<double>(evaluations);
}
BENCHMARK(BM_PlotSample1000)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
