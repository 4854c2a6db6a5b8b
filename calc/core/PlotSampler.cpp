#include "PlotSampler.h"

#include <algorithm>
#include <cmath>

#include "Calculator.h"

namespace {

// A step of more than this many pixels between two samples gets a sample
// between them, down to a sixteenth of a column.
constexpr double kSteepPixels = 1.0;
constexpr int kMaxRefineDepth = 4;
// A step of more than this many pixels is tested for a jump.
constexpr double kJumpPixels = 3.0;
// Halvings of a step tested for a jump: from a column's sixteenth of a
// 1/1000 range, 40 halvings reach the resolution of a double.
constexpr int kJumpDepth = 40;

}  // namespace

TPlotSampler::TPlotSampler(const TParser& source) : source_(source) {
  MirrorVariables();
}

void TPlotSampler::MirrorVariables() {
  parser_.SetPascalNumberformat(source_.PascalNumberformat());
  parser_.SetDecimalSeparator(source_.DecimalSeparator());
  // The curve means what the same text means in the calculator.
  parser_.SetExtendedFunctions(source_.ExtendedFunctions());
  parser_.SetAngleInDegrees(source_.AngleInDegrees());
  // Also empties the expression: the caller compiles again.
  parser_.RemoveAllVariables();
  mirrors_.clear();
  for (const auto& entry : source_.VariableTable().Entries()) {
    ValueSlot* slot = parser_.DefineVariable(entry.name, 0);
    *slot = *entry.value;
    mirrors_.push_back({entry.name, entry.value, slot});
  }
  // X is the plot's variable even where the user removed it.
  if (!parser_.HasVariable("X")) parser_.DefineVariable("X", 0);
  x_ = *parser_.VariableTable().Find("X");
}

namespace {

std::optional<TPlotError> CompileInto(TParser& parser, const std::string& prepared) {
  // The seven engine errors stand side by side, so each is caught before their base.
  try {
    parser.SetExpression(prepared);
    return std::nullopt;
  } catch (const EExpressionTooComplex& e) {
    return TPlotError{"EComplex", e.Message()};
  } catch (const ETooManyNestings& e) {
    return TPlotError{"ENest", e.Message()};
  } catch (const EMissMatchingBracket& e) {
    return TPlotError{"EBracket", e.Message()};
  } catch (const ESyntaxError& e) {
    return TPlotError{"ESyntax", e.Message()};
  } catch (const EMathParserError& e) {
    return TPlotError{"EParse", e.Message()};
  } catch (const Exception& e) {
    // A literal beyond the double range.
    return TPlotError{"", e.Message()};
  }
}

}  // namespace

std::optional<TPlotError> TPlotSampler::Compile(const std::string& text) {
  compiled_ = false;
  error_.reset();
  MirrorVariables();
  std::string line = BlankLineBreaks(text);
  line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
  if (line.empty()) {
    error_ = TPlotError{"", "Kein Ausdruck"};
  } else if (line[0] == '$') {
    error_ = TPlotError{"", "Ein Befehl lässt sich nicht zeichnen"};
  } else {
    text_ = PrepareExpression(line, parser_.TwoArgFunctions());
    error_ = CompileInto(parser_, text_);
    compiled_ = !error_;
  }
  if (!compiled_) parser_.SetExpression("");
  return error_;
}

bool TPlotSampler::SyncVariables() {
  const auto& entries = source_.VariableTable().Entries();
  // A changed function set or angle unit compiles anew, as a changed set of
  // variables does.
  bool same = entries.size() == mirrors_.size() &&
              parser_.ExtendedFunctions() == source_.ExtendedFunctions() &&
              parser_.AngleInDegrees() == source_.AngleInDegrees();
  for (size_t i = 0; same && i < entries.size(); ++i)
    same = entries[i].value == mirrors_[i].from && entries[i].name == mirrors_[i].name;
  if (same) {
    for (const Mirror& m : mirrors_) *m.to = *m.from;
    return compiled_;
  }
  // A variable came or went, or the functions changed: the names the text
  // may use changed.
  MirrorVariables();
  if (text_.empty()) return false;
  error_ = CompileInto(parser_, text_);
  compiled_ = !error_;
  return compiled_;
}

TPlotSampler::Point TPlotSampler::Eval(double x) {
  Point p{x, 0, false};
  ++evaluations_;
  *x_ = x;
  // The engine's errors (a root of a negative, a division by zero) are gaps;
  // reported, not raised, since a curve may meet one at every sample.
  const Evaluation e = parser_.Evaluate();
  const double y = static_cast<double>(e.Value);
  if (e.Ok() && std::isfinite(y)) {
    p.y = y;
    p.ok = true;
  }
  return p;
}

void TPlotSampler::Refine(const Point& a, const Point& b, int depth, double yPixel,
                          std::vector<Point>& out) {
  if (depth >= kMaxRefineDepth) return;
  const bool steep = a.ok && b.ok && std::fabs(b.y - a.y) > kSteepPixels * yPixel;
  const bool domainEdge = a.ok != b.ok;
  if (!steep && !domainEdge) return;
  const Point m = Eval(a.x + (b.x - a.x) / 2);
  Refine(a, m, depth + 1, yPixel, out);
  out.push_back(m);
  Refine(m, b, depth + 1, yPixel, out);
}

// A step of a continuous curve shrinks when it is halved, down to a pixel;
// a jump keeps its height, and a pole grows. Follows the larger half.
bool TPlotSampler::IsJump(Point a, Point b, double yPixel) {
  double jump = std::fabs(b.y - a.y);
  if (jump <= kJumpPixels * yPixel) return false;
  int shrinking = 0;
  for (int level = 0; level < kJumpDepth; ++level) {
    const double mx = a.x + (b.x - a.x) / 2;
    if (mx == a.x || mx == b.x) return true;  // no double between them
    const Point m = Eval(mx);
    if (!m.ok) return true;
    const double left = std::fabs(m.y - a.y), right = std::fabs(b.y - m.y);
    const double next = std::max(left, right);
    if (left >= right)
      b = m;
    else
      a = m;
    if (next <= yPixel) return false;
    // Smooth ground halves the step at every level; three in a row settle it.
    shrinking = next <= 0.6 * jump ? shrinking + 1 : 0;
    if (shrinking == 3) return false;
    jump = next;
  }
  return true;
}

namespace {

// RND and RANDOM draw from one process-wide state: sampling must not move
// the user's sequence, and gives the same picture at every redraw.
class KeepRandomSeed {
 public:
  KeepRandomSeed() : seed_(RandomSeed) {}
  ~KeepRandomSeed() { RandomSeed = seed_; }
  KeepRandomSeed(const KeepRandomSeed&) = delete;
  KeepRandomSeed& operator=(const KeepRandomSeed&) = delete;

 private:
  uint32_t seed_;
};

void AddToRun(TPlotRun& run, double y) {
  run.Last = y;
  run.Min = std::min(run.Min, y);
  run.Max = std::max(run.Max, y);
}

}  // namespace

bool TPlotSampler::Sample(double xMin, double xMax, int count, double yPixel,
                          std::vector<TPlotColumn>& columns) {
  evaluations_ = 0;
  count = std::clamp(count, 0, kMaxColumns);
  columns.assign(static_cast<size_t>(count), TPlotColumn{});
  if (!SyncVariables()) return false;
  if (count == 0 || !std::isfinite(xMin) || !std::isfinite(xMax) || !(xMax > xMin)) return true;
  const KeepRandomSeed keepSeed;
  const bool refine = std::isfinite(yPixel) && yPixel > 0;
  // Edges from the range, not by adding widths, so that a symmetric range
  // puts its middle edge on exactly 0.
  auto edge = [&](int i) { return i == count ? xMax : xMin + (xMax - xMin) * i / count; };

  Point a = Eval(edge(0));
  for (int i = 0; i < count; ++i) {
    const Point b = Eval(edge(i + 1));
    scratch_.clear();
    scratch_.push_back(a);
    if (refine) Refine(a, b, 0, yPixel, scratch_);

    TPlotColumn& col = columns[static_cast<size_t>(i)];
    col.StartsWithValue = a.ok;
    bool open = false;  // the previous sample has a value and belongs to a run
    for (size_t k = 0; k < scratch_.size(); ++k) {
      const Point& p = scratch_[k];
      if (!p.ok) {
        open = false;
        continue;
      }
      const bool goesOn = open && !(refine && IsJump(scratch_[k - 1], p, yPixel));
      if (goesOn) {
        AddToRun(col.Run[col.Runs - 1], p.y);
      } else if (col.Runs < 2) {
        col.Run[col.Runs++] = TPlotRun{p.y, p.y, p.y, p.y};
      } else {
        AddToRun(col.Run[1], p.y);
      }
      open = true;
    }
    col.JoinsNext = open && b.ok && !(refine && IsJump(scratch_.back(), b, yPixel));
    a = b;
  }
  return true;
}

std::optional<double> TPlotSampler::ValueAt(double x) {
  if (!SyncVariables()) return std::nullopt;
  const KeepRandomSeed keepSeed;
  const Point p = Eval(x);
  if (!p.ok) return std::nullopt;
  return p.y;
}

std::optional<std::pair<double, double>> FitValueRange(
    const std::vector<const std::vector<TPlotColumn>*>& curves) {
  std::vector<double> values;
  for (const auto* columns : curves)
    for (const TPlotColumn& col : *columns)
      for (int r = 0; r < col.Runs; ++r) {
        values.push_back(col.Run[r].Min);
        values.push_back(col.Run[r].Max);
      }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const size_t last = values.size() - 1;
  double lo = values[static_cast<size_t>(std::floor(0.02 * static_cast<double>(last)))];
  double hi = values[static_cast<size_t>(std::ceil(0.98 * static_cast<double>(last)))];
  const double span = hi - lo;
  if (!(span > 1e-12 * std::max(1.0, std::max(std::fabs(lo), std::fabs(hi))))) {
    const double mid = lo + span / 2;
    return std::make_pair(mid - 1, mid + 1);
  }
  lo -= span / 10;
  hi += span / 10;
  return std::make_pair(lo, hi);
}

bool HasValueIn(const std::vector<TPlotColumn>& columns, double lo, double hi) {
  for (const TPlotColumn& col : columns)
    for (int r = 0; r < col.Runs; ++r)
      if (col.Run[r].Max >= lo && col.Run[r].Min <= hi) return true;
  return false;
}

std::vector<double> PlotTicks(double lo, double hi, int maxTicks, double* stepOut) {
  std::vector<double> ticks;
  const double span = hi - lo;
  if (!std::isfinite(span) || !(span > 0)) return ticks;
  const double raw = span / std::max(1, maxTicks - 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= raw) break;
  }
  if (stepOut) *stepOut = step;
  const double first = std::ceil(lo / step), last = std::floor(hi / step);
  if (!(last - first < 1000)) return ticks;
  for (double k = first; k <= last; ++k) ticks.push_back(k * step);
  return ticks;
}
