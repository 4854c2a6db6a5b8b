// Long random texts of the expression language, for the compiler's bound
// (tests) and its worst case (bench): calls of one and two arguments, DIV and
// MOD, powers, signs, literals with exponents, the predefined variables. Most
// are refused (too deep, too complex, or a literal beyond the double range),
// which is what an attacker would send. Written as the compiler receives it:
// blanks removed, "," between a call's arguments.
#pragma once

#include <cstdint>
#include <string>

class RandomExpressionText {
 public:
  // With overflowing, a literal now and then lies beyond the double range.
  explicit RandomExpressionText(uint64_t seed, bool overflowing = false)
      : state_(seed * 2862933555777941757ull + 3037000493ull), overflowing_(overflowing) {}

  // One text of at most `length` characters, as close to it as the terms allow.
  std::string Make(size_t length) {
    std::string s = Term(0);
    for (int misses = 0; misses < 100;) {
      const std::string op = Operator(), term = Term(0);
      if (s.size() + op.size() + term.size() > length) {
        ++misses;
        continue;
      }
      s.append(op).append(term);
    }
    return s;
  }

 private:
  uint32_t Next(uint32_t n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

  const char* Operator() {
    static const char* const kOps[] = {"+", "-", "*", "/", "DIV", "MOD", "+", "-", "*", "/"};
    return kOps[Next(std::size(kOps))];
  }

  std::string Literal() {
    switch (Next(8)) {
      case 0:
        return std::to_string(Next(400));
      case 1:
        return std::to_string(Next(20)) + "." + std::to_string(Next(100000));
      case 2:
        return std::to_string(1 + Next(9)) + "E" + (Next(2) ? "-" : "+") +
               std::to_string(overflowing_ && Next(16) == 0 ? 300 + Next(100) : Next(12));
      case 3:
        return "PI";
      default:
        return std::to_string(Next(20));
    }
  }

  std::string Sum(int depth) {
    std::string s = Term(depth);
    for (uint32_t k = Next(4); k > 0; --k) s.append(Operator()).append(Term(depth));
    return s;
  }

  std::string Term(int depth) {
    static const char* const kVars[] = {"A", "B", "C", "D", "E", "X", "Y", "T"};
    static const char* const kOne[] = {"SIN",  "COS", "TAN",   "COTAN", "ARCTAN", "EXP", "LN",
                                       "SQRT", "ABS", "TRUNC", "HEAV",  "ZERO",   "RND", "RANDOM"};
    static const char* const kTwo[] = {"MAX", "MIN", "POWER", "INTPOWER", "LOGN", "ARG"};
    const uint32_t pick = Next(depth < 8 ? 12 : 6);
    switch (pick) {
      case 0:
      case 1:
      case 2:
        return Literal();
      case 3:
      case 4:
        return kVars[Next(std::size(kVars))];
      case 5:
        return std::string("(-") + kVars[Next(std::size(kVars))] + ")";
      case 6:
      case 7:
        return "(" + Sum(depth + 1) + ")";
      case 8:
        return std::string(kOne[Next(std::size(kOne))]) + "(" + Sum(depth + 1) + ")";
      case 9:
        return std::string(kTwo[Next(std::size(kTwo))]) + "(" + Sum(depth + 1) + "," +
               Sum(depth + 1) + ")";
      case 10: {
        const std::string base = Next(2) ? Literal() : "(" + Sum(depth + 1) + ")";
        return base + "^" + (Next(2) ? std::to_string(Next(11)) : "(" + Sum(depth + 1) + ")");
      }
      default:
        return kVars[Next(std::size(kVars))] + std::string("^(-1)");
    }
  }

  uint64_t state_;
  bool overflowing_;
};

// The text in brackets, with a literal beyond the double range (or beyond
// extended precision) after every few operators on the bracket's own level:
// each range around it there is searched the literal way.
inline std::string WithOverflowAtBracketLevel(const std::string& text, size_t length) {
  static const char* const kLiterals[] = {"1E400", "1E+4000", "1E4933", "1.8E308", "9E999"};
  std::string s = "(";
  size_t cut = 1;  // where the text can end: before an operator on the bracket's level
  int depth = 0;
  size_t operators = 0;
  for (char c : text) {
    const bool split = depth == 0 && (c == '+' || c == '-' || c == '*' || c == '/');
    if (split) cut = s.size();
    s += c;
    depth += (c == '(') - (c == ')');
    if (split && ++operators % 7 == 0)
      s.append(kLiterals[operators / 7 % std::size(kLiterals)]).append(1, c);
    if (s.size() + 1 > length) {
      s.resize(cut);
      break;
    }
  }
  return s + ")";
}
