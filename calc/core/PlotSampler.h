// Samples an expression as a function of X over a range, one pixel column at
// a time: the expression is compiled once, then evaluated per sample. A
// sample whose evaluation raises an engine error, or gives no finite value,
// is a gap; so is a jump that does not shrink when the step between two
// samples does (a pole such as 1/X at 0).
//
// The sampler keeps a parser of its own that mirrors the variables of the
// calculator's parser (names, and values at every Sample), so the user's X
// and the calculator's compiled expression are never touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Parser10.h"

// Samples that follow each other without a gap.
struct TPlotRun {
  double First = 0, Last = 0, Min = 0, Max = 0;
};

// One pixel column. Runs is 0 where the column holds no value at all. A gap
// inside the column splits it in two runs; where it splits into more, the
// second run takes in all after the first.
struct TPlotColumn {
  uint8_t Runs = 0;
  TPlotRun Run[2];
  bool StartsWithValue = false;  // the column's first sample (its left edge) has a value
  bool JoinsNext = false;        // the last run goes on into the next column's first run
};

// Why an expression did not compile: the message table's key for the error
// class ("ESyntax", "EBracket", ...) and the error's own message.
struct TPlotError {
  std::string Key;
  std::string Message;
};

class TPlotSampler {
 public:
  // Most columns a Sample call takes; a larger count is clamped to it.
  static constexpr int kMaxColumns = 16384;

  // source is the calculator's parser; it must outlive the sampler.
  explicit TPlotSampler(const TParser& source);
  TPlotSampler(const TPlotSampler&) = delete;
  TPlotSampler& operator=(const TPlotSampler&) = delete;

  // Compiles text as the calculator's road prepares it (blanks dropped,
  // decimal commas), with the source's variables. A command line ("$...")
  // or an engine error gives the error; the sampler then holds no expression.
  std::optional<TPlotError> Compile(const std::string& text);
  bool Compiled() const { return compiled_; }
  // The text as compiled (after preparation).
  const std::string& Expression() const { return parser_.Expression(); }

  // Fills columns with count equal parts of [xMin, xMax], column i starting
  // at xMin + i * width. yPixel is the value height of one pixel: a step
  // larger than a few of them gets extra samples, and is tested for a jump.
  // With yPixel 0 (or not finite) each column takes one sample at its left
  // edge. Copies the source's variable values first; when the source's set
  // of variables changed, compiles again, and false (all columns empty) when
  // that fails.
  bool Sample(double xMin, double xMax, int count, double yPixel,
              std::vector<TPlotColumn>& columns);

  // The value at x, or nothing where it raises an error or is not finite.
  std::optional<double> ValueAt(double x);

  // Evaluations made by the last Sample call (bounds the work in tests).
  size_t Evaluations() const { return evaluations_; }
  // The last error of a compile, also of one Sample made.
  const std::optional<TPlotError>& Error() const { return error_; }

 private:
  struct Point {
    double x, y;
    bool ok;
  };
  Point Eval(double x);
  bool SyncVariables();
  void MirrorVariables();
  void Refine(const Point& a, const Point& b, int depth, double yPixel, std::vector<Point>& out);
  bool IsJump(Point a, Point b, double yPixel);

  const TParser& source_;
  TParser parser_;
  std::string text_;
  bool compiled_ = false;
  std::optional<TPlotError> error_;
  ValueSlot* x_ = nullptr;
  // The source's variables as mirrored: name, the source's slot, our slot.
  struct Mirror {
    std::string name;
    const ValueSlot* from;
    ValueSlot* to;
  };
  std::vector<Mirror> mirrors_;
  size_t evaluations_ = 0;
  std::vector<Point> scratch_;
};

// A value range that shows most of the columns' values: the 2nd to the 98th
// percentile of their run extremes, widened by a tenth on each side; a flat
// curve gets a range of 1 around its value. Nothing when no column has a value.
std::optional<std::pair<double, double>> FitValueRange(
    const std::vector<const std::vector<TPlotColumn>*>& curves);

// Whether any column holds a value within [lo, hi]: a curve without one
// has nothing to show in a view of that value range.
bool HasValueIn(const std::vector<TPlotColumn>& columns, double lo, double hi);

// Tick positions for [lo, hi]: multiples of a step of 1, 2 or 5 times a power
// of ten, chosen so that about maxTicks fit (at least 2).
std::vector<double> PlotTicks(double lo, double hi, int maxTicks, double* stepOut = nullptr);
