// Differential test of the two back ends: every text is compiled twice, once
// to native code and once for the interpreter, and both lists are evaluated
// on the same variable values. Any difference in the bits of the value, of a
// result slot, of the random generator's state, or in the error's class or
// message is a finding; so is native code missing where it should exist.
// A third copy reports its errors through Evaluate() instead of raising
// them, and is left to switch from the routines to native code by itself
// after its first evaluations: it must agree with the other two throughout.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <typeinfo>

#include "NativeCode.h"
#include "Parser10.h"

namespace {

[[noreturn]] void Finding(const std::string& text, const char* what) {
  std::fprintf(stderr, "back ends differ on \"%s\": %s\n", text.c_str(), what);
  std::abort();
}

// A small generator seeded by the text, so that a finding reproduces.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11 ^ state << 29;
  }
};

// Variable values: ordinary ones, the edges of the double range, the
// non-finite values a caller may store into the component's fields, and
// repeats of earlier ones (or their negations), where comparisons and
// signed zeros decide.
double Value(Random& random, const double* earlier, int count) {
  static const double kSpecial[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -1.0,
                                    0.5,
                                    2.0,
                                    3.0,
                                    1e154,
                                    1e308,
                                    -1e308,
                                    DBL_MAX,
                                    DBL_MIN,
                                    std::numeric_limits<double>::denorm_min(),
                                    9223372036854775808.0,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
  const uint64_t r = random.Next();
  if (count > 0 && r % 5 == 4) {
    const double d = earlier[(r >> 8) % unsigned(count)];
    return (r >> 16) % 2 ? -d : d;
  }
  switch (r % 5) {
    case 0:
      return kSpecial[(r >> 8) % std::size(kSpecial)];
    case 1: {
      const uint64_t bits = random.Next();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return d;
    }
    case 2:
      return double(int64_t(random.Next() % 2001) - 1000) / 8;
    default:
      return (double(random.Next() % 1000000) / 1000 - 500) * std::pow(10.0, double(r % 40) - 20);
  }
}

void SetVariables(TParser& p, const double (&v)[8]) {
  p.A = v[0], p.B = v[1], p.C = v[2], p.D = v[3];
  p.E = v[4], p.X = v[5], p.Y = v[6], p.T = v[7];
}

struct Outcome {
  long double value = 0;
  const std::type_info* error = nullptr;
  std::string message;
  uint32_t seed = 0;
};

Outcome Evaluate(TParser& p, uint32_t seed) {
  Outcome o;
  RandomSeed = seed;
  try {
    o.value = p.Value();
  } catch (const Exception& e) {
    o.error = &typeid(e);
    o.message = e.Message();
  }
  o.seed = RandomSeed;
  return o;
}

// The same as Evaluate above, through the reporting entry point.
Outcome Report(TParser& p, uint32_t seed) {
  Outcome o;
  RandomSeed = seed;
  const Evaluation e = p.Evaluate();
  o.value = e.Value;
  if (!e.Ok()) {
    try {
      RaiseEvalError(e.Error);
    } catch (const Exception& ex) {
      o.error = &typeid(ex);
    }
    o.message = e.Message();
  }
  o.seed = RandomSeed;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TParser native, interpreted, reported;
  // A first byte below the blank is no text: it switches the extended
  // functions (bit 0) and angles in degrees (bit 1) on in every parser.
  if (size > 0 && data[0] < ' ') {
    for (TParser* p : {&native, &interpreted, &reported}) {
      p->SetExtendedFunctions(data[0] & 1);
      p->SetAngleInDegrees(data[0] & 2);
    }
    ++data, --size;
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    native.SetExpression(text);
  } catch (const Exception&) {
    return 0;  // the compiler's answer; both back ends share it
  }
  setenv("KV_NO_JIT", "1", 1);
  interpreted.SetExpression(text);  // compiled once already: cannot fail now
  unsetenv("KV_NO_JIT");
  reported.SetExpression(text);
  if (interpreted.RunsNativeCode()) Finding(text, "KV_NO_JIT=1 gave native code");
  if (native.OperationList() && NativeProgram::Available() && !native.RunsNativeCode())
    Finding(text, "no native code");

  Random random{std::hash<std::string>()(text)};
  for (int round = 0; round < 32; ++round) {
    double v[8];
    for (int i = 0; i < 8; ++i) v[i] = Value(random, v, i);
    SetVariables(native, v);
    SetVariables(interpreted, v);
    SetVariables(reported, v);
    const auto seed = uint32_t(random.Next());
    const Outcome a = Evaluate(native, seed), b = Evaluate(interpreted, seed);
    const Outcome c = Report(reported, seed);
    if (c.error != b.error || c.message != b.message || c.seed != b.seed ||
        std::memcmp(&c.value, &b.value, 10) != 0)
      Finding(text, "reported evaluation");
    if ((a.error == nullptr) != (b.error == nullptr) || (a.error && *a.error != *b.error))
      Finding(text, "error class");
    if (a.message != b.message) Finding(text, "error message");
    if (!a.error && std::memcmp(&a.value, &b.value, 10) != 0) Finding(text, "value");
    if (a.seed != b.seed) Finding(text, "random generator state");
    // Every slot the lists write: also what an error leaves behind.
    const OperationRecord* r = native.OperationList();
    const OperationRecord* s = interpreted.OperationList();
    const OperationRecord* q = reported.OperationList();
    for (; r && s && q; r = r->Next, s = s->Next, q = q->Next)
      if (std::memcmp(r->Result, s->Result, sizeof(double)) != 0 ||
          std::memcmp(q->Result, s->Result, sizeof(double)) != 0)
        Finding(text, "result slot");
    if (r || s || q) Finding(text, "list shape");
  }
  return 0;
}
