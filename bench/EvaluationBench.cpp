// ns per read of Value with X, Y, A, B changed before every read, on native
// code and on the interpreter, next to muparser computing the same tree with
// its variables changed the same way.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Parser10.h"
#include "PeerExpression.h"
#include "Suites.h"

namespace {

struct Inputs {
  double x, y, a, b;
};

// 64 input sets in ranges where every suite expression is defined: the
// divisors of the mixed expression stay well away from zero. A plain array,
// so that fetching the inputs costs both sides as little as possible.
Inputs gInputs[64];

void FillInputs() {
  for (int k = 0; k < 64; ++k) {
    double f = (k * 37 % 64) / 64.0;
    gInputs[k] = {0.5 + f, 1.0 + f * f, 0.5 + 0.5 * f, 2.0 + (1 - f)};
  }
}

inline const Inputs& InputSet(unsigned i) {
  return gInputs[i & 63];
}

std::string Coefficient(int k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.4g", (k % 2 ? -1.0 : 1.0) / (k + 1));
  return buf;
}

// c0+X*(c1+X*(...+X*c6)) for seven coefficients from c(first).
std::string HornerChunk(int first) {
  std::string text = Coefficient(first);
  for (int k = first + 1; k < first + 7; ++k) text += std::string("+X*(") + Coefficient(k);
  return text + std::string(6, ')');
}

// Degree 20 in Horner form, in three chunks of seven coefficients tied by
// X^7: a plain Horner chain would nest 40 operations deep.
std::string Horner20() {
  std::string text = "(";
  text.append(HornerChunk(0)).append(")+X^7*((").append(HornerChunk(7));
  return text.append(")+X^7*(").append(HornerChunk(14)).append("))");
}

// 40 operations of + - * / and one SQRT, at most 7 deep.
const char kMix40[] =
    "((X*1.5+Y/2.5-A)+(B-X*0.75+Y*A))*((A*B/3-X+2)-(Y-A/B*X+0.5))"
    "+(SQRT(X*X+Y*Y+1)/(X/4+B*Y-1)-(2-A*X/Y+B)*(X*Y*A-B/2))";

void BenchOurs(benchmark::State& state, const std::string& text, bool interpreter) {
  TParser parser;
  if (interpreter) {
    InterpreterOnly only;
    parser.SetExpression(text);
  } else {
    parser.SetExpression(text);
  }
  unsigned i = 0;
  for (auto _ : state) {
    const Inputs& in = InputSet(i++);
    parser.X = in.x;
    parser.Y = in.y;
    parser.A = in.a;
    parser.B = in.b;
    // Kept as a double, like muparser's result: keeping the 80-bit value in
    // memory would add a slow 80-bit store to our side alone.
    double value = double(parser.Value());
    benchmark::DoNotOptimize(value);
  }
}

void BenchPeer(benchmark::State& state, const std::string& text) {
  double x = 0, y = 0, a = 0, b = 0;
  mu::Parser parser;
  parser.DefineVar("X", &x);
  parser.DefineVar("Y", &y);
  parser.DefineVar("A", &a);
  parser.DefineVar("B", &b);
  parser.SetExpr(text);
  parser.Eval();  // the first call parses; later ones run the byte code
  unsigned i = 0;
  for (auto _ : state) {
    const Inputs& in = InputSet(i++);
    x = in.x;
    y = in.y;
    a = in.a;
    b = in.b;
    benchmark::DoNotOptimize(parser.Eval());
  }
}

// Compiles all three and checks that they agree on every input set (our two
// back ends bit for bit) before they are registered, so a ratio never
// compares different computations.
void RegisterPair(const NamedExpression& e) {
  std::string peerText, problem;
  try {
    TParser ours, interpreted;
    ours.SetExpression(e.text);
    {
      InterpreterOnly only;
      interpreted.SetExpression(e.text);
    }
    if (!ours.RunsNativeCode())
      std::fprintf(stderr, "%s: no native code here, both columns run the interpreter\n",
                   e.id.c_str());
    peerText = PeerExpression(ours);
    double x, y, a, b;
    mu::Parser peer;
    peer.DefineVar("X", &x);
    peer.DefineVar("Y", &y);
    peer.DefineVar("A", &a);
    peer.DefineVar("B", &b);
    peer.SetExpr(peerText);
    for (unsigned i = 0; i < 64 && problem.empty(); ++i) {
      const Inputs& in = InputSet(i);
      ours.X = x = in.x;
      ours.Y = y = in.y;
      ours.A = a = in.a;
      ours.B = b = in.b;
      interpreted.X = in.x;
      interpreted.Y = in.y;
      interpreted.A = in.a;
      interpreted.B = in.b;
      const long double native = ours.Value(), routines = interpreted.Value();
      if (std::memcmp(&native, &routines, 10) != 0)
        problem = "native code and interpreter differ: " + std::to_string(double(native)) + " vs " +
                  std::to_string(double(routines));
      double mine = double(native), theirs = peer.Eval();
      if (problem.empty() && !(std::fabs(mine - theirs) <= 1e-12 * std::fabs(theirs)))
        problem = std::string("results differ: ") + std::to_string(mine) + " vs " +
                  std::to_string(theirs);
    }
  } catch (const std::exception& ex) {
    problem = ex.what();
  } catch (const mu::Parser::exception_type& ex) {
    problem = "muparser: " + ex.GetMsg() + " in " + peerText;
  }
  if (!problem.empty()) {
    auto skip = [problem](benchmark::State& state) { state.SkipWithError(problem.c_str()); };
    benchmark::RegisterBenchmark(("Eval/" + e.id + "/ours").c_str(), skip);
    return;
  }
  // Best of several short runs: the machine is shared, and a burst of
  // other work should not decide a ratio.
  auto timed = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kNanosecond)->MinTime(0.1)->Repetitions(5);
  };
  timed(benchmark::RegisterBenchmark(("Eval/" + e.id + "/ours").c_str(), BenchOurs, e.text, false));
  timed(benchmark::RegisterBenchmark(("Eval/" + e.id + "/interpreter").c_str(), BenchOurs, e.text,
                                     true));
  timed(benchmark::RegisterBenchmark(("Eval/" + e.id + "/muparser").c_str(), BenchPeer, peerText));
}

}  // namespace

const std::vector<NamedExpression>& EvaluationSuite() {
  static const std::vector<NamedExpression> suite = {
      {"linear", "2+3*X"},
      {"bilinear", "(A+B)*(X-Y)/2"},
      {"trig", "SIN(X)^2+COS(X)^2"},
      {"hypot", "SQRT(X*X+Y*Y)"},
      {"explog", "EXP(-X)*LN(1+X*X)"},
      {"maxmin", "MAX(X,Y)-MIN(A,B)"},
      {"horner20", Horner20()},
      {"mix40", kMix40},
  };
  return suite;
}

void RegisterEvaluationBenchmarks() {
  FillInputs();
  for (const NamedExpression& e : EvaluationSuite()) RegisterPair(e);
}
