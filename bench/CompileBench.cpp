// Compile times: a typical expression, a 2,000-character one, and the worst
// 32,767-character texts (the longest an edit line holds) we could construct.
// A failing text throws; that is part of what is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NativeCode.h"
#include "Parser10.h"
#include "RandomExpressionText.h"
#include "Suites.h"

namespace {

constexpr size_t kMaxText = 32767;

std::string Repeat(const std::string& unit, size_t times) {
  std::string s;
  s.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) s += unit;
  return s;
}

// head + unit... + tail, as many units as fit into kMaxText.
std::string Chain(const std::string& head, const std::string& unit, const std::string& tail = "") {
  return head + Repeat(unit, (kMaxText - head.size() - tail.size()) / unit.size()) + tail;
}

// open^n inner close^n, as deep as fits.
std::string Nest(const std::string& open, const std::string& inner, const std::string& close) {
  size_t n = (kMaxText - inner.size()) / (open.size() + close.size());
  return Repeat(open, n) + inner + Repeat(close, n);
}

// Operators with no operands between them, brackets balanced so that only
// classification can refuse the text.
std::string Garbage() {
  const char kAlphabet[] = "+-*/^,.E1X";
  std::string s;
  unsigned state = 12345;
  while (s.size() + 2 <= kMaxText) {
    state = state * 1103515245u + 12345u;
    unsigned r = (state >> 16) % 14;
    if (r < 10)
      s += kAlphabet[r];
    else if (r < 12)
      s += "(";
    else
      s += ")";
  }
  int balance = 0;
  for (char c : s) balance += c == '(' ? 1 : c == ')' ? -1 : 0;
  for (size_t i = 0; balance != 0 && i < s.size(); ++i) {
    if (balance > 0 && s[i] == '(') s[i] = '*', --balance;
    if (balance < 0 && s[i] == ')') s[i] = '*', ++balance;
  }
  return s;
}

// A long expression of everyday terms. Pairs of bracketed blocks are joined
// by a chain of sums, which staggers them one level apart: a balanced tree of
// blocks would put more than 50 operations on one level.
std::string Long2000() {
  const char* const kTerms[] = {"6.62607015E-34*X",     "SIN(X/1.5707963)", "2.99792458E8*Y",
                                "COS(Y*0.01745329)",    "SQRT(A^2+B^2)",    "EXP(-X/2.5)",
                                "LN(1.380649E-23*B+1)", "9.80665*T",        "ARCTAN(Y/X)",
                                "1.602176634E-19*C",    "LOG10(A+B+1)",     "6.02214076E23*D"};
  size_t term = 0;
  auto block = [&] {
    std::string b = "(";
    const char* const ops[] = {"*", "+", "/", "-", "*", ")"};
    for (const char* op : ops) b.append(kTerms[term++ % std::size(kTerms)]).append(op);
    return b;
  };
  std::string text;
  for (int pair = 0; text.size() < 2000; ++pair) {
    if (!text.empty()) text += "+";
    text.append("(").append(block()).append(pair % 2 ? "/" : "*").append(block()).append(")");
  }
  return text;
}

struct CompileCase {
  std::string id;
  std::string text;
};

std::vector<CompileCase> CompileSuite() {
  std::vector<CompileCase> cases = {
      {"typical", "(A+B)*SIN(X/2)-SQRT(Y)^3/4"},
      {"2000chars", Long2000()},
  };
  const CompileCase worst[] = {
      {"sub_chain", Chain("1", "-1")},
      {"add_chain", Chain("1", "+1")},
      {"mul_chain", Chain("1", "*1")},
      {"div_chain", Chain("1", "/1")},
      {"DIV_chain", Chain("7", "DIV2")},
      {"MOD_chain", Chain("7", "MOD2")},
      {"mixed_chain", Chain("X", "+1-Y*2/A-B")},
      {"alternating_sum_diff", Chain("1", "+1-1")},
      {"neg_literal_chain", Chain("-1", "--1")},
      {"power_chain", Chain("X", "^2")},
      {"product_of_brackets", Chain("(X)", "*(X)")},
      {"function_sum", Chain("SIN(X)", "+SIN(X)")},
      {"nested_brackets", Nest("(", "1", ")")},
      {"nested_brackets_sum", Nest("(", "1+X", ")")},
      {"nested_sub", Nest("1-(", "1", ")")},
      {"nested_negation", Nest("-(", "X", ")")},
      {"nested_SIN", Nest("SIN(", "X", ")")},
      {"nested_MAX", Nest("MAX(1,", "X", ")")},
      {"nested_MAX_left", Nest("MAX(", "X", ",1)")},
      {"commas", Chain("MAX(1", ",1", ")")},
      {"bracketed_pairs", Chain("", "(1)(1)")},
      {"operators_only", Chain("1", "+-*/^")},
      {"garbage", Garbage()},
      {"long_literal", Chain("1", "1")},
      {"long_fraction", Chain("0.", "0", "1")},
      {"long_exponent", Chain("1E", "9")},
      {"long_name", Chain("", "X")},
      {"unbalanced", Chain("", "(")},
  };
  cases.insert(cases.end(), std::begin(worst), std::end(worst));
  // Literals beyond the double range (or beyond extended precision), where
  // the ranges around them are searched the literal way: at the end of a
  // chain (met last, or not at all after a slip), on a bracket's own level,
  // as exponents, and in random texts.
  const CompileCase overflowing[] = {
      {"overflow_sum_tail", Chain("1", "+1", "+1E400")},
      {"overflow_sum_tail_slip", Chain("1", "+1", "+1E400;")},
      {"overflow_diff_in_bracket", Chain("(1", "-1", "-1E400)*")},
      {"overflow_exponent_chain", Chain("X", "/E+400^2^3-1")},
      {"overflow_brackets", Chain("", "(1E+4000)*", "2")},
      {"overflow_comma_chain", Chain("1", ",5E+400,-1")},
      {"overflow_beside_bracket", Chain("", "MAX(1E355,)()+", "1")},
  };
  cases.insert(cases.end(), std::begin(overflowing), std::end(overflowing));
  for (uint64_t seed = 1; seed <= 2; ++seed)
    cases.push_back(
        {"overflow_at_bracket_level_" + std::to_string(seed),
         WithOverflowAtBracketLevel(RandomExpressionText(seed).Make(kMaxText), kMaxText)});
  // Random texts of the whole language, as an attacker would send them (the
  // tests hold out other seeds).
  for (uint64_t seed = 1; seed <= 4; ++seed)
    cases.push_back({"random_" + std::to_string(seed), RandomExpressionText(seed).Make(32000)});
  for (uint64_t seed = 1; seed <= 4; ++seed)
    cases.push_back(
        {"overflow_random_" + std::to_string(seed), RandomExpressionText(seed, true).Make(32000)});
  for (size_t i = 2; i < cases.size(); ++i) cases[i].id = "worst/" + cases[i].id;
  return cases;
}

// pascal false: literals in the locale's format, here with a decimal comma.
void BenchCompile(benchmark::State& state, const std::string& text, bool pascal, bool interpreter) {
  std::unique_ptr<InterpreterOnly> only;
  if (interpreter) only = std::make_unique<InterpreterOnly>();
  TParser parser;
  parser.SetPascalNumberformat(pascal);
  parser.SetDecimalSeparator(',');
  bool failed = false;
  for (auto _ : state) {
    try {
      parser.SetExpression(text);
    } catch (const Exception&) {
      failed = true;
    }
  }
  state.counters["chars"] = double(text.size());
  state.SetLabel(failed
                     ? "refused"
                     : std::string("compiled ") + std::to_string(parser.OperationCount()) + " ops");
}

void BenchTranslation(benchmark::State& state, const std::string& text) {
  TParser parser;
  {
    InterpreterOnly only;
    parser.SetExpression(text);
  }
  for (auto _ : state) {
    auto code = NativeProgram::Translate(parser.OperationList(), &parser.VariableTable());
    if (!code) {
      state.SkipWithError("no native code here");
      break;
    }
  }
}

}  // namespace

std::string LongCompileText() {
  return Long2000();
}

// CPU time of the whole process: the compiler may hand long texts to a thread
// of its own, and real time on a busy machine counts other programs too.
void RegisterCompileBenchmarks() {
  for (const NamedExpression& e : EvaluationSuite())
    benchmark::RegisterBenchmark(("Compile/eval_" + e.id).c_str(), BenchCompile, e.text, true,
                                 false)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime();
  for (const CompileCase& c : CompileSuite()) {
    auto* compile =
        benchmark::RegisterBenchmark(("Compile/" + c.id).c_str(), BenchCompile, c.text, true, false)
            ->Unit(benchmark::kMicrosecond)
            ->MeasureProcessCPUTime();
    // What the native translation adds, where a text compiles to a list:
    // the compile without it, and the translation (with its release) alone.
    if (c.id == "typical" || c.id == "2000chars") {
      compile->Repetitions(3);  // compared with the two below, best of three each
      benchmark::RegisterBenchmark(("Compile/" + c.id + "/interpreter").c_str(), BenchCompile,
                                   c.text, true, true)
          ->Unit(benchmark::kMicrosecond)
          ->MeasureProcessCPUTime()
          ->Repetitions(3);
      benchmark::RegisterBenchmark(("Compile/" + c.id + "/native_translation").c_str(),
                                   BenchTranslation, c.text)
          ->Unit(benchmark::kMicrosecond)
          ->MeasureProcessCPUTime()
          ->Repetitions(3);
    }
  }
  // The same worst texts with literals in the locale's format, and the ones
  // where its decimal comma meets the argument comma.
  std::vector<CompileCase> locale = CompileSuite();
  locale.push_back({"worst/comma_minus_chain", Chain("1", ",-1")});
  locale.push_back({"worst/comma_plus_chain", Chain("1", ",+1")});
  locale.push_back({"worst/comma_literal_args", Chain("MAX(1", ",5-1", ",5)")});
  locale.push_back({"worst/E_minus_chain", Chain("E", "-1*E")});
  locale.push_back({"worst/neg_X_chain", Chain("", "-X")});
  for (const CompileCase& c : locale) {
    if (!c.id.starts_with("worst/")) continue;
    benchmark::RegisterBenchmark(("Compile/locale_" + c.id).c_str(), BenchCompile, c.text, false,
                                 false)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime();
  }
}
