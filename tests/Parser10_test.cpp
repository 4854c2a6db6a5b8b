// The parser component: expression and value, variables, the error policy,
// and the release of compiled lists (the sanitizer build checks that every
// slot is freed exactly once and variable slots never).
#include "Parser10.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "NativeCode.h"
#include "Parser10Routines.h"
#include "TestSupport.h"

namespace {

TEST(TParser, StartsWithEightVariablesAndNoList) {
  TParser p;
  for (const char* name : {"A", "B", "C", "D", "E", "X", "Y", "T", "x", "t"})
    EXPECT_TRUE(p.HasVariable(name)) << name;
  EXPECT_FALSE(p.HasVariable("Z"));
  EXPECT_EQ(p.Value(), 0);
  p.SetExpression("");
  EXPECT_EQ(p.Value(), 0);
  EXPECT_EQ(p.OperationList(), nullptr);
}

TEST(TParser, VariablesAreBoundBySlot) {
  TParser p;
  p.SetExpression("X*2");
  EXPECT_EQ(p.Value(), 0);
  p.DefineVariable("x", 4);
  EXPECT_EQ(p.Value(), 8);
  p.X = 3;
  p.SetExpression("X+1");
  EXPECT_EQ(p.Value(), 4);

  p.SetExpression("1/X");
  p.X = 0;
  EXPECT_THROW(p.Value(), EZeroDivide);
  p.X = 4;
  EXPECT_EQ(p.Value(), 0.25);  // the same list, read again

  p.SetValue(5);  // ignored
  EXPECT_EQ(p.Value(), 0.25);
}

TEST(TParser, DefineVariable) {
  TParser p;
  ValueSlot* foo = p.DefineVariable("Foo", 2);
  EXPECT_TRUE(p.HasVariable("FOO"));
  EXPECT_EQ(p.DefineVariable("fOO", 3), foo);  // the same slot, updated
  p.SetExpression("foo*2");
  EXPECT_EQ(p.Value(), 6);
  // The value is kept as a double.
  p.DefineVariable("third", 1.0L / 3);
  EXPECT_EQ(static_cast<long double>(*p.DefineVariable("third", 1.0L / 3)),
            static_cast<long double>(static_cast<double>(1.0L / 3)));

  const struct {
    const char* name;
    const char* message;
  } refused[] = {{"1A", "1A"}, {"mode", "MODE"}, {"xdivy", "XDIVY"},
                 {"", ""},     {"a b", "a b"},   {"ä", "ä"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_THROW_MSG(p.DefineVariable(r.name, 1), EBadName, r.message);
  }
  EXPECT_FALSE(p.HasVariable("MODE"));
  // Function names are allowed but read only without a bracket.
  p.DefineVariable("sin", 5);
  p.SetExpression("SIN+SIN(0)");
  EXPECT_EQ(p.Value(), 5);

  // A value beyond the double range fails and changes nothing.
  EXPECT_THROW(p.DefineVariable("big", 1e309L), EOverflow);
  EXPECT_FALSE(p.HasVariable("big"));
  EXPECT_THROW(p.DefineVariable("foo", -1e309L), EOverflow);
  EXPECT_EQ(*foo, 3);
}

TEST(TParser, RemovingVariables) {
  TParser p;
  p.DefineVariable("FOO", 1);
  p.SetExpression("FOO+1");
  p.RemoveVariable("foo");
  EXPECT_EQ(p.Expression(), "");
  EXPECT_EQ(p.Value(), 0);
  EXPECT_FALSE(p.HasVariable("FOO"));
  p.RemoveVariable("nothing");  // no error
  p.RemoveVariable("X");        // a predefined one: its field stays, the name goes
  EXPECT_FALSE(p.HasVariable("X"));

  p.DefineVariable("bar", 2);
  p.RemoveAllVariables();
  EXPECT_FALSE(p.HasVariable("A"));
  EXPECT_FALSE(p.HasVariable("BAR"));
  EXPECT_THROW(p.SetExpression("X"), ESyntaxError);
  // A is now a slot of its own, no longer the field.
  p.A = 9;
  p.DefineVariable("A", 1);
  p.SetExpression("A");
  EXPECT_EQ(p.Value(), 1);
}

TEST(TParser, ErrorPolicy) {
  TParser p;
  int calls = 0;
  std::string seen;
  p.OnParserError = [&](TParser* sender, const Exception& e) {
    EXPECT_EQ(sender, &p);
    ++calls;
    seen = dynamic_cast<const ESyntaxError*>(&e) ? "ESyntaxError" : "other";
  };
  p.SetExpression("1+");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, "ESyntaxError");
  EXPECT_EQ(p.Expression(), "1+");
  EXPECT_EQ(p.Value(), 0);
  // Literal errors are not the family's: they always reach the caller.
  EXPECT_THROW(p.SetExpression("1E400"), EOverflow);
  EXPECT_EQ(p.Expression(), "1E400");
  EXPECT_EQ(p.Value(), 0);

  TParser q;
  EXPECT_THROW(q.SetExpression("(1"), EMissMatchingBracket);
  EXPECT_EQ(q.Expression(), "(1");
  EXPECT_EQ(q.Value(), 0);
  q.SetExpression("1/0");  // compiles: nothing is evaluated while compiling
  EXPECT_THROW(q.Value(), EZeroDivide);
  EXPECT_THROW(q.Value(), EZeroDivide);
}

TEST(TParser, RecompilesEveryWriteAndReleasesEveryList) {
  // Each shape releases differently: a lone literal shares Arg1 and Result,
  // X*X shares one variable slot, powers have no second operand.
  TParser p;
  for (const char* text : {"7", "X", "X*X", "2+3*X", "X^2", "X^5", "MAX(X,1)+SIN(2)", "-X",
                           "(1+2)*(3+4)", "1/0", "RANDOM(0)", "PI"}) {
    p.SetExpression(text);
    p.SetExpression(text);
  }
  p.DefineVariable("V", 1);
  p.SetExpression("V*V+V");
  p.RemoveVariable("V");
  p.SetExpression("A+B");
}

// An error ends the evaluation at its record: earlier records have run, the
// failing one keeps its old result, later ones (and their draws) do not run.
TEST(TParser, ErrorStopsAtItsRecord) {
  TParser p;
  p.SetExpression("X*X+RANDOM(0)");  // X*X, RANDOM(0), then the sum
  const OperationRecord* square = p.OperationList();
  ASSERT_NE(square, nullptr);
  p.X = 2;
  p.Value();
  ASSERT_EQ(*square->Result, 4);
  const double sum = *square->Next->Next->Result;
  const uint32_t seed = RandomSeed;
  p.X = 1e200;
  EXPECT_THROW(p.Value(), EOverflow);
  EXPECT_EQ(*square->Result, 4);
  EXPECT_EQ(*square->Next->Next->Result, sum);
  EXPECT_EQ(RandomSeed, seed);

  p.SetExpression("RANDOM(0)+1/X");  // RANDOM(0), 1/X, the sum
  p.X = 0;
  EXPECT_THROW(p.Value(), EZeroDivide);
  EXPECT_EQ(RandomSeed, seed * 134775813u + 1u);  // one draw, then the error
  p.X = 1;
  EXPECT_GE(p.Value(), 1);  // and the same list runs whole again
}

// At the edge of the double range: what may overflow is checked, what
// cannot is exact (DBL_MAX plus anything below half its last unit, 2^970,
// stays DBL_MAX), and divisors that are literals or results are told apart.
TEST(TParser, RangeEdges) {
  struct Row {
    const char* text;
    double value;  // when no error
    const char* error;
  };
  const Row rows[] = {
      {"(X*X)*0.5", 0, "Gleitkommaüberlauf"},
      {"(Y+Y)-1", 0, "Gleitkommaüberlauf"},
      {"(Y*1)+1E291", DBL_MAX, nullptr},
      {"(Y*1)+4.9E291", DBL_MAX, nullptr},
      {"(Y*1)+9.9E291", DBL_MAX, nullptr},
      {"(Y*1)+1E292", 0, "Gleitkommaüberlauf"},
      {"(Y*1)-5E291", DBL_MAX - 5e291, nullptr},
      {"(-Y*1)-1E292", 0, "Gleitkommaüberlauf"},
      {"(Y*1)/0.5", 0, "Gleitkommaüberlauf"},
      {"(Y*1)/-1", -DBL_MAX, nullptr},
      {"(Y*1)*-1", -DBL_MAX, nullptr},
      {"(Y*1)*1.0000001", 0, "Gleitkommaüberlauf"},
      {"(X*1E100)*1E9", 0, "Gleitkommaüberlauf"},
      {"1/(X-X)", 0, "Gleitkommadivision durch Null"},
      {"(X-X)/(X-X)", 0, "Ungültige Gleitkommaoperation"},
      {"X/0", 0, "Gleitkommadivision durch Null"},
      {"(X*0)/0", 0, "Ungültige Gleitkommaoperation"},
  };
  TParser p;
  p.X = 1e200;
  p.Y = DBL_MAX;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    p.SetExpression(row.text);
    if (row.error) {
      EXPECT_THROW_MSG(p.Value(), Exception, row.error);
    } else {
      EXPECT_EQ(p.Value(), row.value);
    }
  }
}

// Native code where this machine allows it; KV_NO_JIT=1 (read at each
// compile) keeps the routines, and both give the same bits.
TEST(TParser, BackEnds) {
  const bool disabled = std::getenv("KV_NO_JIT") != nullptr;
  TParser p;
  p.SetExpression("(A+B)*(X-Y)/2+SQRT(X)");
#if defined(__x86_64__)
  EXPECT_EQ(p.RunsNativeCode(), !disabled);
#endif
  p.SetExpression("7");
  EXPECT_EQ(p.Value(), 7);
  p.SetExpression("");
  EXPECT_FALSE(p.RunsNativeCode());
  if (disabled) return;

  const std::string text = "(A+B)*(X-Y)/3+SQRT(X)^3-MAX(A,-B)*HEAV(Y)";
  TParser native, interpreted;
  native.SetExpression(text);
  setenv("KV_NO_JIT", "1", 1);
  interpreted.SetExpression(text);
  unsetenv("KV_NO_JIT");
  EXPECT_FALSE(interpreted.RunsNativeCode());
  for (double x : {0.1, 2.5, 1e150, 1e-310}) {
    native.A = interpreted.A = x / 3;
    native.B = interpreted.B = 1 - x;
    native.X = interpreted.X = x;
    native.Y = interpreted.Y = -x * 0.7;
    long double a = native.Value(), b = interpreted.Value();
    EXPECT_EQ(std::memcmp(&a, &b, 10), 0) << x;
  }
}

// The code lives in a file that a forked child shares with its parent: the
// child compiles for the interpreter and so never writes into it.
TEST(TParser, ForkedChildKeepsToTheInterpreter) {
  TParser p;
  p.SetExpression("X+1");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TParser q;
    q.SetExpression("X*2");
    q.X = 4;
    _exit(!q.RunsNativeCode() && q.Value() == 8 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  p.X = 1;
  EXPECT_EQ(p.Value(), 2);
}

// Evaluations of different lists share nothing: many at once, each right.
TEST(TParser, IndependentListsEvaluateConcurrently) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      TParser p;
      p.SetExpression("X*X-2*X+1/(X+0.5)");
      for (int i = 0; i < 20000; ++i) {
        p.X = t + i * 1e-3;
        const long double x = p.X, sq = double(x * x), prod = double(2 * x),
                          quot = double(1 / double(x + 0.5L));
        const long double expected = double(double(sq - prod) + quot);
        try {
          if (p.Value() != expected) ++wrong[t];
        } catch (const Exception&) {
          ++wrong[t];
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(TParser, RandomDrawsAtEveryRead) {
  TParser p;
  p.SetExpression("RANDOM(0)");
  const long double first = p.Value();
  EXPECT_NE(first, p.Value());
}

// Evaluate reports exactly what Value raises: the same value bits, or the
// same error class and message with the same slots left behind, before the
// list is translated and after, and the next evaluation starts clean.
struct ReportedCase {
  const char* text;
  double x;
  const std::type_info* error;  // nullptr: a value
};

const std::type_info* ErrorType(EvalError e) {
  switch (e) {
    case kInvalidOp:
      return &typeid(EInvalidOp);
    case kZeroDivide:
      return &typeid(EZeroDivide);
    case kOverflow:
      return &typeid(EOverflow);
    case kDivByZero:
      return &typeid(EDivByZero);
    case kNoError:
      break;
  }
  return nullptr;
}

TEST(TParser, EvaluateReportsWhatValueRaises) {
  const ReportedCase cases[] = {
      {"SQRT(X)+1", 2.25, nullptr},
      {"SQRT(X)+1", -1, &typeid(EInvalidOp)},   // a called routine
      {"1/X", 0, &typeid(EZeroDivide)},         // an inline division
      {"X/X", 0, &typeid(EInvalidOp)},          // 0/0
      {"X*X*1E300", 1e10, &typeid(EOverflow)},  // an inline store checked
      {"EXP(X)", 1000, &typeid(EOverflow)},     // a routine's own check
      {"7MOD(X)", 0.5, &typeid(EDivByZero)},    // integer error
      {"LN(X)*2+3", 0, &typeid(EZeroDivide)},   // a later record never runs
      {"MAX(X,2)^3", 4, nullptr},               // inline forms only
      {"INTPOWER(X,-2)", 0, &typeid(EZeroDivide)},
  };
  for (const ReportedCase& c : cases) {
    for (bool translated : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.text << " at " << c.x << (translated ? ", translated" : ""));
      TParser raised, reported;
      raised.SetExpression(c.text);
      reported.SetExpression(c.text);
      if (translated) {
        EXPECT_EQ(raised.RunsNativeCode(), reported.RunsNativeCode());
      }
      raised.X = reported.X = c.x;
      long double value = 0;
      const std::type_info* error = nullptr;
      std::string message;
      try {
        value = raised.Value();
      } catch (const Exception& e) {
        error = &typeid(e);
        message = e.Message();
      }
      const Evaluation got = reported.Evaluate();
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(ErrorType(got.Error), error);
      EXPECT_EQ(got.Message(), message);
      EXPECT_EQ(std::memcmp(&got.Value, &value, 10), 0) << double(got.Value);
      const OperationRecord* r = raised.OperationList();
      const OperationRecord* s = reported.OperationList();
      for (; r && s; r = r->Next, s = s->Next)
        EXPECT_EQ(std::memcmp(r->Result, s->Result, sizeof(double)), 0);
      // A later evaluation that succeeds is not taken for the old error.
      reported.X = 1;
      raised.X = 1;
      const long double again = raised.Value();
      const Evaluation next = reported.Evaluate();
      EXPECT_TRUE(next.Ok()) << next.Message();
      EXPECT_EQ(next.Value, again);
      EXPECT_EQ(reported.Value(), again);
    }
  }
}

// The code mappings of this process, and whether any descriptor names a
// code file.
struct CodeMappings {
  int count = 0;
  bool writable = false;
  bool descriptorOpen = false;
};

CodeMappings ReadCodeMappings() {
  CodeMappings m;
  const std::string maps = ReadFile("/proc/self/maps");
  size_t at = 0;
  while ((at = maps.find("kv-native-code", at)) != std::string::npos) {
    const size_t line = maps.rfind('\n', at) + 1;  // npos + 1 is 0
    const std::string perms = maps.substr(maps.find(' ', line) + 1, 4);
    ++m.count;
    m.writable |= perms[1] == 'w';
    at += 14;
  }
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.string().find("kv-native-code") != std::string::npos) m.descriptorOpen = true;
  }
  return m;
}

// A single calculation runs on the routines; a list evaluated again and
// again becomes native code once, in a mapping that is never writable and
// with no descriptor left open through which it could be changed.
TEST(TParser, TranslatesOnlyRepeatedEvaluations) {
  if (!NativeProgram::Available()) GTEST_SKIP() << "no native code here";
  const int before = ReadCodeMappings().count;
  TParser p;
  p.SetExpression("X*3+SQRT(X)");
  for (int i = 1; i < TParser::kEvaluationsBeforeTranslation; ++i) {
    p.X = i;
    EXPECT_EQ(p.Value(), double(i * 3 + std::sqrt(double(i))));
  }
  EXPECT_EQ(ReadCodeMappings().count, before);
  p.X = 4;
  EXPECT_EQ(p.Value(), 14);  // the last one on the routines translates for the next
  p.X = 9;
  EXPECT_EQ(p.Value(), 30);
  const CodeMappings after = ReadCodeMappings();
  EXPECT_EQ(after.count, before + 1);
  EXPECT_FALSE(after.writable);
  EXPECT_FALSE(after.descriptorOpen);
  EXPECT_TRUE(p.RunsNativeCode());
  p.SetExpression("");
  EXPECT_EQ(ReadCodeMappings().count, before);
}

}  // namespace
