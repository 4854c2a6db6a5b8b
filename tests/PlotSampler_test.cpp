/*
 * Tests a plot sampler that compiles expression text through a calculator's parser and samples it
 * over an x range into one `TPlotColumn` per pixel column, recording runs of values, whether a
 * column starts with a value and whether it joins the next. The fixture builds a `NoHost`, a
 * `TCalculator` on it and a sampler bound to the calculator's `pParser`, so calculator commands
 * change what the sampler sees. Further tests cover evaluation counts, the calculator state the
 * sampler leaves alone, and recompiling after variables or functions change. The free helpers
 * `FitValueRange`, `HasValueIn` and `PlotTicks` are checked on hand-built columns and ranges.
 */
#include "PlotSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Calculator.h"
#include "TestSupport.h"

namespace {

// -10 ... 10 in 1000 columns puts edge 500 on exactly 0.
constexpr double kMin = -10, kMax = 10;
// Each column is 20/1000 = 0.02 wide, so edge 500 is -10 + 500 * 0.02 = 0.
constexpr int kColumns = 1000;
// A 500-pixel-high view of -5 ... 5.
constexpr double kYPixel = 10.0 / 500;

class PlotSampling : public ::testing::Test {
 protected:
  // Uses non-fatal checks so the columns are still returned and inspected after a failed compile
  // or sample; an empty optional from `Compile` means success.
  std::vector<TPlotColumn> Sample(const std::string& text, int columns = kColumns,
                                  double yPixel = kYPixel, double xMax = kMax) {
    EXPECT_FALSE(sampler.Compile(text).has_value()) << text;
    std::vector<TPlotColumn> out;
    EXPECT_TRUE(sampler.Sample(kMin, xMax, columns, yPixel, out)) << text;
    EXPECT_EQ(out.size(), static_cast<size_t>(columns));
    return out;
  }
  // The column that holds x.
  static int ColumnOf(double x, int columns, double xMax = kMax) {
    // Floors the fraction of the range times the column count: x = 0 with xMax 10 gives 500
    // exactly, with xMax 10.0123 gives 10 / 20.0123 * 1000 = 499.69, so column 499.
    return static_cast<int>(std::floor((x - kMin) / (xMax - kMin) * columns));
  }

  // Members are built in declaration order: host, then the calculator holding it, then the sampler
  // taking the calculator's parser; reordering would pass references to objects not yet
  // constructed.
  NoHost host;
  TCalculator calc{host};
  TPlotSampler sampler{calc.pParser};
};

TEST_F(PlotSampling, SqrtLeavesEverythingLeftOfZeroEmpty) {
  const auto cols = Sample("SQRT(X)");
  // Columns 0 to 499 lie left of 0; column 500 begins at 0, where SQRT(0) = 0 is its first value.
  for (int i = 0; i < kColumns / 2; ++i) EXPECT_EQ(cols[i].Runs, 0) << "column " << i;
  for (int i = kColumns / 2; i < kColumns; ++i) {
    ASSERT_EQ(cols[i].Runs, 1) << "column " << i;
    EXPECT_TRUE(cols[i].StartsWithValue) << i;
    if (i + 1 < kColumns) {
      EXPECT_TRUE(cols[i].JoinsNext) << i;
    }
  }
  EXPECT_EQ(cols[kColumns / 2].Run[0].First, 0.0);
  // The last column spans 9.98 to 10, and the 0.01 tolerance accepts the square root of either
  // end.
  EXPECT_NEAR(cols[kColumns - 1].Run[0].Last, std::sqrt(10 - 20.0 / kColumns), 0.01);
  EXPECT_FALSE(cols[kColumns / 2 - 1].JoinsNext);
}

// 1/X has a pole at 0, whether 0 is a column edge (an error there) or lies
// inside a column where no sample hits it (the jump must be found). A range
// that is not symmetric keeps 0 off every halving point.
TEST_F(PlotSampling, ReciprocalBreaksAtZeroAndNowhereElse) {
  struct Case {
    int columns;
    double xMax;
    bool onEdge;
  };
  // On 1000 columns to 10, 0 is edge 500; to 10.0123 it lies 0.69 into column 499; on 333 columns
  // to 10.5 it falls at 10 / 20.5 * 333 = 162.4, inside column 162.
  for (const Case& k :
       {Case{1000, kMax, true}, Case{1000, 10.0123, false}, Case{333, 10.5, false}}) {
    SCOPED_TRACE(k.columns);
    SCOPED_TRACE(k.xMax);
    const auto cols = Sample("1/X", k.columns, kYPixel, k.xMax);
    const int zero = ColumnOf(0, k.columns, k.xMax);
    for (int i = 0; i < k.columns; ++i) {
      SCOPED_TRACE(i);
      const TPlotColumn& c = cols[i];
      // The sample at the column's left edge is 1/0, so no value starts the column and the one run
      // that follows is positive.
      if (k.onEdge && i == zero) {
        EXPECT_FALSE(c.StartsWithValue);
        EXPECT_EQ(c.Runs, 1);
        EXPECT_GT(c.Run[0].Min, 0);
      } else if (!k.onEdge && i == zero) {
        ASSERT_EQ(c.Runs, 2) << "the pole divides its column";
        EXPECT_LT(c.Run[0].Max, 0);
        EXPECT_GT(c.Run[1].Min, 0);
      } else {
        EXPECT_EQ(c.Runs, 1);
      }
      if (i + 1 < k.columns) {
        // Only the column ending at an edge pole fails to join; a pole inside a column splits it
        // into two runs but keeps both neighbours joined.
        EXPECT_EQ(c.JoinsNext, !(k.onEdge && i == zero - 1));
      }
    }
  }
}

TEST_F(PlotSampling, SincIsWholeButForTheSampleAtZero) {
  const auto cols = Sample("SIN(X)/X");
  for (int i = 0; i < kColumns; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(cols[i].Runs, 1);
    // SIN(X)/X fails only at the sample on edge 500 (0/0), which removes column 500's start value
    // and the join from 499; the bound -0.23 sits just below the curve's lowest point.
    EXPECT_EQ(cols[i].StartsWithValue, i != kColumns / 2);
    if (i + 1 < kColumns) {
      EXPECT_EQ(cols[i].JoinsNext, i != kColumns / 2 - 1);
    }
    EXPECT_LE(cols[i].Run[0].Max, 1.0);
    EXPECT_GE(cols[i].Run[0].Min, -0.23);
  }
  // The columns beside 0 reach up to 1.
  EXPECT_NEAR(cols[kColumns / 2].Run[0].Max, 1.0, 1e-4);
  EXPECT_NEAR(cols[kColumns / 2 - 1].Run[0].Max, 1.0, 1e-4);
}

// Steep but continuous curves are never broken, also where a column spans
// hundreds of pixels; a jump that stays is.
TEST_F(PlotSampling, SteepCurvesStayWholeJumpsBreak) {
  struct Case {
    std::string text;
    int breaks;
  };
  for (const Case& c : std::vector<Case>{{"1000*X", 0},
                                         {"X^3", 0},
                                         {"EXP(X)", 0},
                                         {"TAN(X)", 6},
                                         {"X-FLOOR(X)", 19},
                                         {"ABS(X)^(1/3)", 0}}) {
    SCOPED_TRACE(c.text);
    // With 999 columns an edge lies at -10 + 20k/999, which is never an interior integer, so each
    // jump falls inside a column or between two; a split run and a missing join each count as one
    // break. TAN has poles at ±π/2, ±3π/2 and ±5π/2 (6), and X-FLOOR(X) jumps at -9 to 9 (19).
    const auto cols = Sample(c.text, 999);
    int breaks = 0;
    for (int i = 0; i < 999; ++i) {
      if (cols[i].Runs == 2) ++breaks;
      if (i + 1 < 999 && !cols[i].JoinsNext) ++breaks;
      EXPECT_GE(cols[i].Runs, 1) << i;
    }
    EXPECT_EQ(breaks, c.breaks);
  }
}

TEST_F(PlotSampling, StepsGetExtraSamplesOnlyWhereSteep) {
  // A flat line takes one sample per column edge, 1001 in all.
  Sample("0*X");
  EXPECT_EQ(sampler.Evaluations(), static_cast<size_t>(kColumns + 1));
  // Without a pixel height there is one sample per column.
  Sample("1000*X", kColumns, 0);
  EXPECT_EQ(sampler.Evaluations(), static_cast<size_t>(kColumns + 1));
  // A vertical-looking line: up to 15 extra samples and a short jump test per column.
  Sample("1000*X");
  EXPECT_GT(sampler.Evaluations(), static_cast<size_t>(10 * kColumns));
  EXPECT_LT(sampler.Evaluations(), static_cast<size_t>(100 * kColumns));
}

TEST_F(PlotSampling, UserStateIsLeftAlone) {
  // Sets the calculator's own X, a user variable k, its current expression and the random seed,
  // all of which sampling must leave as they were.
  calc.Calculate("$def X 7");
  calc.Calculate("$def k 3");
  calc.Calculate("2+2");
  RandomSeed = 12345;
  const auto cols = Sample("k*X+RND(1)");
  EXPECT_EQ(calc.pParser.X, 7.0);
  EXPECT_EQ(calc.pParser.Expression(), "2+2");
  EXPECT_EQ(RandomSeed, 12345u);
  // k keeps its value; the picture follows a changed one at the next sample.
  EXPECT_NEAR(cols[0].Run[0].First, -30, 1.0);
  calc.Calculate("$def k 5");
  std::vector<TPlotColumn> again;
  ASSERT_TRUE(sampler.Sample(kMin, kMax, kColumns, kYPixel, again));
  EXPECT_NEAR(again[0].Run[0].First, -50, 1.0);
  EXPECT_EQ(calc.Calculate("X")->Result, "7");
  // `ValueAt` also runs on the sampler's own X and leaves the calculator's X at 7.
  ASSERT_TRUE(sampler.ValueAt(2).has_value());
  EXPECT_EQ(calc.pParser.X, 7.0);
}

TEST_F(PlotSampling, VariablesThatComeAndGoRecompile) {
  EXPECT_TRUE(sampler.Compile("w*X").has_value()) << "w is unknown yet";
  calc.Calculate("$def w 2");
  ASSERT_FALSE(sampler.Compile("w*X").has_value());
  EXPECT_EQ(sampler.ValueAt(3), 6.0);
  calc.Calculate("$clearvar w");
  std::vector<TPlotColumn> cols;
  // Sampling after w is removed fails, reports `ESyntax` and fills only empty columns, so the list
  // is checked again at each `Sample`.
  EXPECT_FALSE(sampler.Sample(kMin, kMax, 10, kYPixel, cols));
  ASSERT_TRUE(sampler.Error().has_value());
  EXPECT_EQ(sampler.Error()->Key, "ESyntax");
  for (const TPlotColumn& c : cols) EXPECT_EQ(c.Runs, 0);
  // X stays the plot's variable after the user removed every variable.
  calc.Calculate("$clearallvars");
  ASSERT_FALSE(sampler.Compile("X*2").has_value());
  EXPECT_EQ(sampler.ValueAt(4), 8.0);
}

TEST_F(PlotSampling, TheCalculatorsFunctionSetAndAngleUnitApplyAlsoAfterAChange) {
  calc.SetExtendedFunctions(true);
  calc.SetAngleInDegrees(true);
  // HYPOT exists only with extended functions; HYPOT(3,4) = 5 and, in degrees, SIN(30) = 0.5.
  ASSERT_FALSE(sampler.Compile("HYPOT(X,4)").has_value());
  EXPECT_EQ(sampler.ValueAt(3), 5.0);
  ASSERT_FALSE(sampler.Compile("SIN(X)").has_value());
  EXPECT_NEAR(*sampler.ValueAt(30), 0.5, 1e-12);

  // Switched back while the curve is drawn: the next sample is in radians.
  calc.SetAngleInDegrees(false);
  std::vector<TPlotColumn> cols;
  ASSERT_TRUE(sampler.Sample(kMin, kMax, 10, kYPixel, cols));
  EXPECT_NEAR(*sampler.ValueAt(30), std::sin(30.0), 1e-12);
  // And a name the calculator no longer knows is refused as it is there.
  ASSERT_FALSE(sampler.Compile("HYPOT(X,4)").has_value());
  calc.SetExtendedFunctions(false);
  // Turning extended functions off makes the already compiled HYPOT text fail at the next `Sample`
  // with `ESyntax`.
  EXPECT_FALSE(sampler.Sample(kMin, kMax, 10, kYPixel, cols));
  ASSERT_TRUE(sampler.Error().has_value());
  EXPECT_EQ(sampler.Error()->Key, "ESyntax");
}

TEST_F(PlotSampling, BadTextsAreReportedNotSampled) {
  struct Case {
    std::string text, key;
  };
  // Commands, blank text and an overflowing literal are refused with an empty key, yet every
  // refusal carries a message and leaves nothing compiled.
  for (const Case& c : std::vector<Case>{{"1+", "ESyntax"},
                                         {"SIN(X", "EBracket"},
                                         {"FOO(X)", "ESyntax"},
                                         {"$def a 1", ""},
                                         {"   ", ""},
                                         {"1E999*X", ""}}) {
    SCOPED_TRACE(c.text);
    const auto error = sampler.Compile(c.text);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Key, c.key);
    EXPECT_FALSE(error->Message.empty());
    EXPECT_FALSE(sampler.Compiled());
    std::vector<TPlotColumn> cols;
    EXPECT_FALSE(sampler.Sample(kMin, kMax, 10, kYPixel, cols));
    for (const TPlotColumn& col : cols) EXPECT_EQ(col.Runs, 0);
  }
  // The calculator's road: blanks dropped, a decimal comma.
  ASSERT_FALSE(sampler.Compile(" 0,5 * X ").has_value());
  EXPECT_EQ(sampler.ValueAt(4), 2.0);
}

TEST_F(PlotSampling, DegenerateRangesGiveEmptyColumns) {
  ASSERT_FALSE(sampler.Compile("X").has_value());
  std::vector<TPlotColumn> cols;
  // Equal, reversed, NaN and infinite bounds all report success with the requested count of empty
  // columns.
  for (auto [lo, hi] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {NAN, 1.0}, {0.0, INFINITY}}) {
    EXPECT_TRUE(sampler.Sample(lo, hi, 5, kYPixel, cols));
    ASSERT_EQ(cols.size(), 5u);
    for (const TPlotColumn& col : cols) EXPECT_EQ(col.Runs, 0);
  }
  // A column count of 2^30 is cut to `kMaxColumns`.
  EXPECT_TRUE(sampler.Sample(0, 1, 1 << 30, kYPixel, cols));
  EXPECT_EQ(cols.size(), static_cast<size_t>(TPlotSampler::kMaxColumns));
}

TEST(PlotValueRange, CoversMostValuesAndWidensFlatOnes) {
  std::vector<TPlotColumn> line(100);
  for (int i = 0; i < 100; ++i)
    line[i] = TPlotColumn{1, {{double(i), double(i), double(i), double(i)}}};
  auto range = FitValueRange({&line});
  ASSERT_TRUE(range.has_value());
  // The expected bounds are 1 and 98 widened by 9.7, a tenth of their span of 97; a flat line at 5
  // is widened by 1 each way.
  EXPECT_NEAR(range->first, 1 - 9.7, 1e-9);
  EXPECT_NEAR(range->second, 98 + 9.7, 1e-9);

  std::vector<TPlotColumn> flat(10, TPlotColumn{1, {{5, 5, 5, 5}}});
  range = FitValueRange({&flat});
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->first, 4);
  EXPECT_EQ(range->second, 6);

  std::vector<TPlotColumn> empty(10);
  EXPECT_FALSE(FitValueRange({&empty}).has_value());
}

TEST_F(PlotSampling, ValuesInAViewAreFoundByTheirExtremesNotOnlyTheirEnds) {
  std::vector<TPlotColumn> cols;
  ASSERT_FALSE(sampler.Compile("LN(X)").has_value());
  ASSERT_TRUE(sampler.Sample(-10, -1, 50, kYPixel, cols));
  EXPECT_FALSE(HasValueIn(cols, -1e9, 1e9)) << "no value left of zero";
  ASSERT_TRUE(sampler.Sample(1, 10, 50, kYPixel, cols));
  EXPECT_TRUE(HasValueIn(cols, 0, 1));
  // LN reaches only about 2.30 at 10, so nothing lies in 3 to 5.
  EXPECT_FALSE(HasValueIn(cols, 3, 5)) << "LN stays below 2.31 there";
  EXPECT_FALSE(HasValueIn(cols, -5, -0.1));
  // A column whose run swings through the view between ends outside it.
  std::vector<TPlotColumn> swing{TPlotColumn{1, {{5, 6, -4, 7}}}};
  EXPECT_TRUE(HasValueIn(swing, -1, 1));
  EXPECT_FALSE(HasValueIn(swing, 8, 9));
}

TEST(PlotTickMarks, NiceStepsWithinRange) {
  struct Case {
    double lo, hi;
    int maxTicks;
    double step, first, last;
  };
  // Each case gives the expected step and the first and last tick inside the range; for 0.13 to
  // 0.91 at step 0.1 these are 0.2 and 0.9.
  for (const Case& c : std::vector<Case>{{-10, 10, 11, 2, -10, 10},
                                         {-10, 10, 5, 5, -10, 10},
                                         {0.13, 0.91, 9, 0.1, 0.2, 0.9},
                                         {-0.6, 3.5, 6, 1, 0, 3},
                                         {1e6, 3e6, 5, 5e5, 1e6, 3e6}}) {
    double step = 0;
    const auto ticks = PlotTicks(c.lo, c.hi, c.maxTicks, &step);
    EXPECT_DOUBLE_EQ(step, c.step) << c.lo << " " << c.hi;
    ASSERT_FALSE(ticks.empty());
    EXPECT_NEAR(ticks.front(), c.first, 1e-9 * std::fabs(c.step));
    EXPECT_NEAR(ticks.back(), c.last, 1e-9 * std::fabs(c.step));
    EXPECT_LE(static_cast<int>(ticks.size()), c.maxTicks + 1);
  }
  // An empty or infinite range yields no ticks.
  EXPECT_TRUE(PlotTicks(1, 1, 5).empty());
  EXPECT_TRUE(PlotTicks(0, INFINITY, 5).empty());
}

}  // namespace
