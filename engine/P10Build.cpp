// The expression compiler and its term recognisers.
//
// There is no tokenizer: the syntax is defined by recognisers that decide
// whether a whole text has one form (a number, a sum, a call ...) and which
// texts are its operands. They call each other on sub-texts, so every outcome
// is remembered per (recogniser, range) for the length of one compile.
//
// Two ways of trying candidates give the same answers:
//  - the literal way tries every operator position from left to right and
//    checks the left operand before the right one. Only it reproduces the
//    operand texts that a failed attempt leaves behind (they make the syntax
//    error message), and only it raises a literal's overflow exactly when the
//    literal would be met.
//  - the quick way jumps to the few positions that can work: an operand of a
//    tighter-binding form never holds a binary "+" or "-" (or "*", "/", "DIV",
//    "MOD", "^") outside brackets, so most candidates fail without a look.
//    It is used on every range that touches no literal able to overflow
//    (nothing there can raise), in both number formats: with a comma as the
//    decimal separator a literal may hold or end in the comma ("1,5", "1,"),
//    which the indexes allow for.
#include "P10Build.h"

#include <locale.h>
#include <pthread.h>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#define KV_KEEP_BUILD_STACK 1
#ifndef MAP_STACK
#define MAP_STACK 0
#endif
#endif

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <typeinfo>
#include <unordered_map>

#include "Parser10Routines.h"

namespace {

enum Rec : uint8_t {
  rNum,
  rVar,
  rBr,
  rTerm,
  rNeg,
  rSum,
  rDiff,
  rProd,
  rIDiv,
  rRem,
  rQuot,
  rPow,
  rF1,
  rF2,
  // Operand checks: a number, a variable, a bracket, or one of a list.
  cSumLeft,    // also the left operand of "-"
  cSumRight,   //
  cDiffRight,  // also the right operand of "*"
  cProdLeft,   // also the left operand of "/", DIV, MOD
  cDivRight,   //
  cPowLeft,
};

constexpr Rec kSumLeftList[] = {rNeg, rDiff, rProd, rIDiv, rRem, rQuot, rPow, rF1, rF2};
constexpr Rec kSumRightList[] = {rSum, rDiff, rProd, rIDiv, rRem, rQuot, rPow, rF1, rF2};
constexpr Rec kDiffRightList[] = {rProd, rIDiv, rRem, rQuot, rPow, rF1, rF2};
constexpr Rec kProdLeftList[] = {rNeg, rIDiv, rRem, rQuot, rPow, rF1, rF2};
constexpr Rec kDivRightList[] = {rPow, rF1, rF2};
constexpr Rec kPowLeftList[] = {rF1, rF2};

// Small enough to travel in a register, and to share a memo place with its
// key. The operand texts are not kept: the walk asks for them again, found
// in the memo.
struct Outcome {
  bool ok = false;
  bool viaBracket = false;  // an operand check that accepted a bracket
  uint8_t kind = 0;         // the power kind chosen by "^"
  uint8_t raised = 0;       // 1 + the index of the error the search met, which ends it
  // Where a split's operator or a two-argument call's comma stands. For
  // the others, how many brackets the text they stand for sheds: a
  // bracket, a term or an operand check of [b, e) stands for
  // [b + at, e - at); "-" for that of the text after it, a one-argument
  // call for that of its bracket.
  int at = 0;
};
static_assert(sizeof(Outcome) == 8);

// What the splitting recognisers leave in a term's operand texts.
struct Outputs {
  bool leftSet = false, rightSet = false;
  int lb = 0, le = 0, rb = 0, re = 0;
  void Left(int b, int e) { leftSet = true, lb = b, le = e; }
  void Right(int b, int e) { rightSet = true, rb = b, re = e; }
};

struct OperatorInfo {
  Rec rec;
  char ch;           // single-character operator, or 0 for a keyword
  const char* word;  // "DIV" / "MOD"
  Rec left, right;   // operand checks
};

struct Classified {
  bool ok = false;
  enum { kLiteral, kVariable, kOperation } what = kLiteral;
  uint8_t kind = 0;
  int lb = 0, le = 0, rb = 0, re = 0;
  ValueSlot* variable = nullptr;
};

// Outcomes by (recogniser, range), open addressing, filled up to three
// quarters: the table of a long text is larger than the caches, and
// doubling it cost more misses than the longer probe runs. Positions of a
// text an edit line holds fit 16 bits, and its places take 8 bytes instead
// of 16: nearly every look at a long text's table is a cache miss, and a
// smaller table misses less.
inline size_t MemoHash(uint64_t key);

class Memo {
 public:
  static constexpr size_t kCompactLength = 0xFFFF;  // the longest text in compact places
  void Reset(size_t places, bool compact) {
    compact_ = compact;
    used_ = 0;
    if (compact_)
      Clear(narrow_, places);
    else
      Clear(wide_, places);
  }
  uint64_t Key(uint8_t r, int b, int e) const {
    // +1 keeps every key away from 0, the mark of a free place.
    return compact_ ? ((uint64_t(r) + 1) << 32) | (uint64_t(b) << 16) | uint64_t(e)
                    : ((uint64_t(r) + 1) << 58) | (uint64_t(b) << 29) | uint64_t(e);
  }
  bool Find(uint64_t key, Outcome& o) const {
    return compact_ ? Find(narrow_, key, o) : Find(wide_, key, o);
  }
  void Insert(uint64_t key, const Outcome& o) {
    if (compact_)
      Insert(narrow_, narrowGrowth_, key, o);
    else
      Insert(wide_, wideGrowth_, key, o);
  }
  // Kept per thread between compiles: fresh memory costs a page fault per
  // page, which took longer than filling it.
  void TakeStorage(Memo& from) {
    wide_.swap(from.wide_);
    wideGrowth_.swap(from.wideGrowth_);
    narrow_.swap(from.narrow_);
    narrowGrowth_.swap(from.narrowGrowth_);
  }
  // The larger of each two tables stays with `to`.
  void GiveStorage(Memo& to) {
    Keep(wide_, to.wide_);
    Keep(wideGrowth_, to.wideGrowth_);
    Keep(narrow_, to.narrow_);
    Keep(narrowGrowth_, to.narrowGrowth_);
  }

 private:
  struct Wide {
    uint64_t key;  // 0: a free place
    Outcome value;
    uint64_t Key() const { return key; }
    void Set(uint64_t k, const Outcome& o) { key = k, value = o; }
    Outcome Get() const { return value; }
  };
  struct Compact {
    // The key's 37 bits, then ok, viaBracket, kind (4 bits), raised (3 bits)
    // and at (16 bits).
    uint64_t word;
    static constexpr uint64_t kKeyBits = (uint64_t(1) << 37) - 1;
    uint64_t Key() const { return word & kKeyBits; }
    void Set(uint64_t k, const Outcome& o) {
      word = k | uint64_t(o.ok) << 37 | uint64_t(o.viaBracket) << 38 | uint64_t(o.kind) << 39 |
             uint64_t(o.raised) << 43 | uint64_t(static_cast<uint16_t>(o.at)) << 46;
    }
    Outcome Get() const {
      Outcome o;
      o.ok = (word >> 37) & 1;
      o.viaBracket = (word >> 38) & 1;
      o.kind = static_cast<uint8_t>((word >> 39) & 15);
      o.raised = static_cast<uint8_t>((word >> 43) & 7);
      o.at = static_cast<int>((word >> 46) & 0xFFFF);
      return o;
    }
  };
  static_assert(sizeof(Compact) == 8);

  template <class Entry>
  static void Clear(std::vector<Entry>& table, size_t places) {
    if (table.size() == places)
      std::fill(table.begin(), table.end(), Entry{});
    else
      table.assign(places, Entry{});
  }
  template <class Entry>
  static bool Find(const std::vector<Entry>& table, uint64_t key, Outcome& o) {
    const size_t mask = table.size() - 1;
    for (size_t i = MemoHash(key) & mask;; i = (i + 1) & mask) {
      const uint64_t k = table[i].Key();
      if (k == key) {
        o = table[i].Get();
        return true;
      }
      if (k == 0) return false;
    }
  }
  template <class Entry>
  void Insert(std::vector<Entry>& table, std::vector<Entry>& growth, uint64_t key,
              const Outcome& o) {
    if ((used_ + 1) * 4 > table.size() * 3) {
      growth.clear();
      for (const auto& m : table)
        if (m.Key()) growth.push_back(m);
      table.assign(table.size() * 2, Entry{});  // in place where it grew before
      for (const auto& m : growth) Place(table, m);
    }
    Entry entry;
    entry.Set(key, o);
    Place(table, entry);
    ++used_;
  }
  template <class Entry>
  static void Place(std::vector<Entry>& table, const Entry& entry) {
    const size_t mask = table.size() - 1;
    size_t i = MemoHash(entry.Key()) & mask;
    while (table[i].Key() != 0) i = (i + 1) & mask;
    table[i] = entry;
  }
  template <class Entry>
  static void Keep(std::vector<Entry>& mine, std::vector<Entry>& theirs) {
    if (mine.capacity() >= theirs.capacity()) mine.swap(theirs);
  }

  bool compact_ = true;
  size_t used_ = 0;
  std::vector<Wide> wide_, wideGrowth_;
  std::vector<Compact> narrow_, narrowGrowth_;
};
thread_local Memo reusedMemo;

// Positions grouped by bracket depth, each group in text order (one array
// for all depths, so a deeply nested text costs no allocation per depth).
class LevelIndex {
 public:
  void Add(int level, int pos) { pairs_.push_back({level, pos}); }
  void Finish(int levels) {
    start_.assign(static_cast<size_t>(levels) + 1, 0);
    for (const auto& [level, pos] : pairs_) ++start_[static_cast<size_t>(level) + 1];
    for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
    pos_.resize(pairs_.size());
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (const auto& [level, pos] : pairs_)
      pos_[static_cast<size_t>(fill[static_cast<size_t>(level)]++)] = pos;
    pairs_.clear();
  }
  void Clear() { pairs_.clear(); }
  // For every position k, the last position of the index before k and the
  // first after k on k's own level, so that a balanced range's first or last
  // operator on its level takes one look instead of a binary search (which
  // was most of the search's time on long texts). Before Finish.
  // Only the directions asked for are filled: the arrays are as long as the
  // text, and a long text's do not fit the caches.
  enum Directions { kBefore = 1, kAfter = 2 };
  void FindNeighbours(const std::vector<int>& bal, int minBal, int levels, int directions) {
    if (pairs_.empty()) return;
    const int n = static_cast<int>(bal.size()) - 1;
    size_t i = 0;
    if (directions & kBefore) {
      prev_.resize(static_cast<size_t>(n) + 1);
      seen_.assign(static_cast<size_t>(levels), -1);
      for (int k = 0; k <= n; ++k) {
        int& seen = seen_[static_cast<size_t>(bal[static_cast<size_t>(k)] - minBal)];
        prev_[static_cast<size_t>(k)] = seen;
        if (i < pairs_.size() && pairs_[i].second == k) seen = k, ++i;
      }
    }
    if (!(directions & kAfter)) return;
    next_.resize(static_cast<size_t>(n) + 1);
    seen_.assign(static_cast<size_t>(levels), std::numeric_limits<int>::max());
    i = pairs_.size();
    for (int k = n; k >= 0; --k) {
      int& seen = seen_[static_cast<size_t>(bal[static_cast<size_t>(k)] - minBal)];
      next_[static_cast<size_t>(k)] = seen;
      if (i > 0 && pairs_[i - 1].second == k) seen = k, --i;
    }
  }
  // The first position after k and before e on k's level, or -1.
  int FirstAfter(int k, int e) const {
    if (pos_.empty()) return -1;
    const int p = next_[static_cast<size_t>(k)];
    return p < e ? p : -1;
  }
  // The last position from lo on and before e on e's level, or -1.
  int LastBefore(int lo, int e) const {
    if (pos_.empty()) return -1;
    const int p = prev_[static_cast<size_t>(e)];
    return p >= lo ? p : -1;
  }
  std::span<const int> At(int level) const {
    return {pos_.data() + start_[static_cast<size_t>(level)],
            pos_.data() + start_[static_cast<size_t>(level) + 1]};
  }

 private:
  std::vector<std::pair<int, int>> pairs_;
  std::vector<int> start_, pos_;
  std::vector<int> prev_, next_, seen_;
};

// What the literal way knows of a splitting recogniser's candidates from one
// start: those whose left operand succeeded, a list in text order through
// the workspace's kept nodes, and how far the level has been looked at.
struct LeftScan {
  int head = -1, tail = -1;
  size_t next = 0;     // the first candidate on the level not looked at
  int sameStart = -1;  // the next scan from the same start
  Rec rec = rNum;
};

// A compile's position tables and the work arrays of its passes, kept per
// thread between compiles as the memo is: a long text's tables span many
// pages, and each fresh page costs a fault, which took a fifth of a long
// compile.
struct Workspace {
  std::vector<int> bal, barrier, identEnd, pos[128], divPos, modPos;
  LevelIndex binPM, binPlus, star, divOp, caret, comma, splitPlus, splitMinus, commaPlus,
      commaMinus, anyPlus, anyMinus;
  std::vector<int> waiting, mark, parent, groups, open;
  std::vector<char> exposed;
  std::vector<std::pair<int, int>> openGroups;
  std::vector<LeftScan> leftScans;
  std::vector<int> firstScan;
  std::vector<std::pair<int, int>> keptNodes;
};
thread_local std::unique_ptr<Workspace> spareWorkspace;

std::unique_ptr<Workspace> TakeWorkspace() {
  if (spareWorkspace) return std::move(spareWorkspace);
  return std::make_unique<Workspace>();
}

class Compiler {
 public:
  Compiler(const std::string& text, const NameTable<ValueSlot*>& variables,
           const NameTable<TRoutine>& oneArg, const NameTable<TRoutine>& twoArg,
           const CompileOptions& options)
      : s_(text), variables_(variables), oneArg_(oneArg), twoArg_(twoArg), options_(options) {
    // Taken here and given back in the destructor, both on the caller's
    // thread: a long text is built on a thread of its own, whose table would
    // go with it.
    memo_.TakeStorage(reusedMemo);
  }

  ~Compiler() {
    if (options_.lookups) *options_.lookups += lookups_;
    ReleaseAll();
    memo_.GiveStorage(reusedMemo);
    // Not after a text longer than an edit line holds (an import's): its
    // tables would stay with the thread long after.
    if (!spareWorkspace && s_.size() <= (size_t(1) << 16)) spareWorkspace = std::move(ws_);
  }

  OperationRecord* Build();

 private:
  // ---- preparation and indexes
  void Prepare();
  void BuildIndexes();
  void MarkRiskyLiterals();
  void SettleBracketGroups();
  void SettleFromInside();
  void SettleChains(int s, int t);
  // Whether the range is tried the literal way: it touches a literal run that
  // may raise, or the options ask for the literal way everywhere.
  bool Literal(int b, int e) const;
  // Whether the range touches a run that may raise, settled or not: inside a
  // settled bracket a range may still raise when asked for itself.
  bool AnyRisk(int b, int e) const;
  int LiveRun(int k) const;
  // The start of the first run at or after b that may still raise (or the
  // text's length): a range [b, e) with e <= it touches none.
  int FirstLiveRiskFrom(int b) const;
  // The first run that ends after b, live or not (the number of runs if none).
  size_t FirstRunEndingAfter(int b) const;
  int Bal(int b, int e) const { return bal_[e] - bal_[b]; }

  // ---- position indexes
  // The "(" of a call whose name starts at b: right after the name's
  // characters, as every function's name is made of them; -1 when no "("
  // stands there before e.
  int CallBracket(int b, int e) const {
    const int p = identEnd_[static_cast<size_t>(b)];
    return p < e && s_[static_cast<size_t>(p)] == '(' ? p : -1;
  }
  // Positions m with from <= m < to at bracket depth `level`, in a sorted list.
  static int FirstIn(std::span<const int> v, int from, int to);
  std::span<const int> AtLevel(const LevelIndex& index, int b) const;

  // ---- recognisers
  Outcome Get(Rec r, int b, int e);
  bool PlainlyNot(Rec r, int b, int e) const;
  // Whether [b, e) closes a bracket it did not open or holds a stray
  // character, where no literal before either can raise.
  bool Blocked(int b, int e) const {
    const int barrier = barrier_[static_cast<size_t>(b)];
    return barrier <= e && !Literal(b, barrier);
  }
  Outcome Compute(Rec r, int b, int e, Outputs* out);
  bool NumSyntax(int b, int e) const;
  // "PI" or "-PI".
  bool IsPi(int b, int e) const {
    if (e - b == 3 && s_[b] == '-') ++b;
    return e - b == 2 && s_[b] == 'P' && s_[b + 1] == 'I';
  }
  long double NumValue(int b, int e) const;
  // The literal's value, infinite beyond the double range.
  double LiteralValue(int b, int e) const;
  double LiteralAsDouble(int b, int e) const;
  Outcome Num(int b, int e);
  Outcome Var(int b, int e) const;
  Outcome Bracketed(int b, int e, Outputs* out);
  Outcome Term(int b, int e);
  Outcome Negation(int b, int e, Outputs* out);
  Outcome Check(Rec list, int b, int e);
  // An operand check's first steps, a literal or a variable: true when they
  // decide it, with the outcome in o.
  bool CheckPlain(int b, int e, Outcome& o);
  // Whether an operand check of a tight list fails without a look, its
  // literal and variable tried: no form of the list has a candidate.
  bool NoTighterForm(Rec list, int b, int e) const;
  Outcome Split(const OperatorInfo& op, int b, int e, Outputs* out);
  Outcome SplitLiteral(const OperatorInfo& op, int b, int e, Outputs* out);
  Outcome SplitQuick(const OperatorInfo& op, int b, int e);
  // In a balanced range [b, e): the last "+" or "-" that binds looser than a
  // difference's right operand allows, from lo on (or -1); and the first "-"
  // that may split it at or after that one (after b without one), or -1.
  int LastLooserSign(int lo, int e) const;
  int FirstSplitMinus(int b, int last, int e) const;
  // Whether the literal way has a candidate to try in [b, e): one on the
  // level of b, inside the range (may answer yes when unsure).
  bool LiteralCandidateIn(const OperatorInfo& op, int b, int e) const;
  const LevelIndex& LiteralCandidates(const OperatorInfo& op) const;
  // knownLeft: the left operand's outcome, when the caller has it.
  bool TryCandidate(const OperatorInfo& op, int b, int q, int e, Outputs* out, Outcome& res,
                    const Outcome* knownLeft = nullptr);
  Outcome PowerRight(int b, int e);
  Outcome Function1(int b, int e, Outputs* out);
  Outcome Function2(int b, int e, Outputs* out);
  bool IsOneArgName(int b, int e) const;
  bool IsTwoArgName(int b, int e) const;
  ValueSlot* VariableSlot(int b, int e) const;

  // ---- walk
  Classified Classify(int b, int e);
  // The operand texts of the form r found in [b, e), as Classify gives them.
  void Operands(Rec r, int b, int e, const Outcome& o, Classified& c);
  void Visit(int b, int e, int level, int index, int side);
  void Place(int level, int index, int side, ValueSlot* slot);
  [[noreturn]] void RaiseSyntaxError(int b, int e);
  ValueSlot* NewSlot(double v);
  void ReleaseAll();

  // First, as the tables below refer into it.
  std::unique_ptr<Workspace> ws_ = TakeWorkspace();
  std::string s_;
  const NameTable<ValueSlot*>& variables_;
  const NameTable<TRoutine>& oneArg_;
  const NameTable<TRoutine>& twoArg_;
  CompileOptions options_;
  bool literalEverywhere_ = false;
  // The runs of literal characters that may raise, disjoint and in text
  // order; nextLive_ skips the runs found unable to raise (path-halving).
  std::vector<std::pair<int, int>> riskyRuns_;
  mutable std::vector<int> nextLive_;
  // Per block of 64 positions, the first run ending after its start: the
  // runs are looked up for nearly every range the literal way tries.
  static constexpr int kRunBlockBits = 6;
  std::vector<int> runAtBlock_;
  // Literals may hold the comma that also separates a call's arguments.
  bool commaLiterals_ = false;

  std::vector<int>& bal_ = ws_->bal;  // bal_[k]: "(" minus ")" in s_[0, k)
  // barrier_[k]: the first j > k with bal_[j] < bal_[k], or 1 + the first
  // j >= k holding a character no term holds (not of a name, a literal or an
  // operator), whichever comes first; past the end if neither. A range
  // [b, e) with barrier_[b] <= e closes a bracket it did not open or holds
  // such a character.
  std::vector<int>& barrier_ = ws_->barrier;
  std::vector<int>& identEnd_ = ws_->identEnd;  // end of the run of name characters from k
  std::vector<int> (&pos_)[128] = ws_->pos;     // positions of each operator character
  std::vector<int>& divPos_ = ws_->divPos;
  std::vector<int>& modPos_ = ws_->modPos;
  int minBal_ = 0;
  // By depth (bal_ at the position, offset by -minBal_):
  LevelIndex& binPM_ = ws_->binPM;            // binary "+" or "-"
  LevelIndex& binPlus_ = ws_->binPlus;        // binary "+"
  LevelIndex& star_ = ws_->star;              // "*"
  LevelIndex& divOp_ = ws_->divOp;            // "/", DIV, MOD
  LevelIndex& caret_ = ws_->caret;            // "^"
  LevelIndex& comma_ = ws_->comma;            // ","
  LevelIndex& splitPlus_ = ws_->splitPlus;    // "+" that may split
  LevelIndex& splitMinus_ = ws_->splitMinus;  // "-" that may split
  // "+", "-" right after a comma, where literals may end in one: a sign or
  // an operator. Either way no product, power, call or literal holds one
  // outside brackets, so neither the right operand of "-" nor any operand
  // of "+" but the right one does.
  LevelIndex& commaPlus_ = ws_->commaPlus;
  LevelIndex& commaMinus_ = ws_->commaMinus;
  // Every "+", "-": the literal way tries signs too.
  LevelIndex& anyPlus_ = ws_->anyPlus;
  LevelIndex& anyMinus_ = ws_->anyMinus;

  Memo memo_;
  size_t lookups_ = 0;  // outcomes asked for
  size_t settleBudget_ = 0;
  bool settleRisky_ = true;
  // The errors the search met, for Outcome::raised.
  std::vector<std::exception_ptr> raised_;
  // By splitting recogniser and start: firstScan_[b] is the first scan
  // from b (-1: none), filled once the literal way first needs one. Not in
  // the memo: a chain's scans are made start after start, and here they
  // are neighbours.
  std::vector<LeftScan>& leftScans_ = ws_->leftScans;
  std::vector<int>& firstScan_ = ws_->firstScan;
  std::vector<std::pair<int, int>>& keptNodes_ = ws_->keptNodes;  // candidate, next node
  int LeftScanOf(Rec r, int b, std::span<const int> cands);
  struct RightScan {
    int from = std::numeric_limits<int>::max();  // every candidate from here on looked at
    std::vector<int> ok;  // those whose right operand succeeded, in text order
  };
  std::unordered_map<int, RightScan> sumRights_;  // by end, for the quick way's "+"
  std::vector<std::pair<const std::type_info*, std::string>> raisedKinds_;
  // The outcome that carries the error, remembered at its first meeting.
  Outcome Carrying(const Exception& error, const std::exception_ptr& thrown);
  // Called while the error is handled.
  Outcome Raised(const Exception& error) { return Carrying(error, std::current_exception()); }
  // A literal's overflow, met wherever the search meets one: made once,
  // since throwing and catching it each time cost more than the search.
  Outcome RaisedOverflow();
  uint8_t overflowRaised_ = 0;
  void Raise(const Outcome& o) const;

  // walk state
  // Index 0 of each dimension is the root's place; levels and operations count from 1.
  OperationRecord* table_[MaxNestingLevels + 1][MaxOperationsPerLevel + 1] = {};
  int levelCount_[MaxNestingLevels + 1] = {};
  int maxLevel_ = 0;
  std::vector<ValueSlot*> slots_;          // every slot allocated so far
  std::vector<OperationRecord*> records_;  // every record allocated so far
  bool handedOver_ = false;
};

// ---------------------------------------------------------------- indexes

// A set of characters looked up by table: these tests run for every
// character of the text, where a call to strchr cost more than the rest.
struct CharSet {
  bool in[256] = {};
  constexpr explicit CharSet(const char* chars) {
    for (; *chars; ++chars) in[static_cast<unsigned char>(*chars)] = true;
  }
  constexpr bool operator()(char c) const { return in[static_cast<unsigned char>(c)]; }
};
constexpr CharSet kTermSymbol("+-*/^(),");  // operators, brackets, the comma
constexpr CharSet kBeforeOperand("+-*/^(,");
constexpr CharSet kAfterRange("+-*/^),");

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr CharSet kNameChar("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
inline bool IsNameChar(char c) {
  return kNameChar(c);
}

void Compiler::BuildIndexes() {
  const int n = static_cast<int>(s_.size());
  for (auto& positions : pos_) positions.clear();
  divPos_.clear(), modPos_.clear();
  for (LevelIndex* index : {&binPM_, &binPlus_, &star_, &divOp_, &caret_, &comma_, &splitPlus_,
                            &splitMinus_, &commaPlus_, &commaMinus_, &anyPlus_, &anyMinus_})
    index->Clear();
  bal_.assign(n + 1, 0);
  int minBal = 0, maxBal = 0;
  for (int k = 0; k < n; ++k) {
    bal_[k + 1] = bal_[k] + (s_[k] == '(') - (s_[k] == ')');
    minBal = std::min(minBal, bal_[k + 1]);
    maxBal = std::max(maxBal, bal_[k + 1]);
  }
  minBal_ = minBal;
  barrier_.assign(n + 1, n + 1);
  {
    auto& waiting = ws_->waiting;  // positions whose dip is not found yet, balances rising
    waiting.clear();
    for (int j = 0; j <= n; ++j) {
      while (!waiting.empty() && bal_[j] < bal_[waiting.back()]) {
        barrier_[waiting.back()] = j;
        waiting.pop_back();
      }
      waiting.push_back(j);
    }
  }
  identEnd_.assign(n + 1, n);
  for (int k = n - 1; k >= 0; --k) identEnd_[k] = IsNameChar(s_[k]) ? identEnd_[k + 1] : k;
  for (int k = n - 1, strayEnd = n + 1; k >= 0; --k) {
    const char c = s_[k];
    if (!IsNameChar(c) && c != '.' && c != options_.decimalSeparator && !kTermSymbol(c))
      strayEnd = k + 1;
    barrier_[k] = std::min(barrier_[k], strayEnd);
  }

  auto isOpChar = [](char c) { return kBeforeOperand(c); };
  auto keywordEndsAt = [&](int k) {  // s_[k-3, k) is DIV or MOD
    return k >= 3 && (s_.compare(k - 3, 3, "DIV") == 0 || s_.compare(k - 3, 3, "MOD") == 0);
  };
  // Whether the "+" or "-" at m can be a sign: the first character of an
  // operand (after an operator, a bracket, a comma or DIV/MOD), or the
  // exponent sign of a literal (an E before a digit, the E ending a mantissa
  // or starting a literal). Every other one stands between two operands.
  // Without the Pascal format a literal needs a digit or the separator
  // before its exponent, so an E of its own starts none.
  const bool pascal = options_.pascalNumberformat;
  auto mayBeSign = [&](int m) {
    if (m == 0) return true;
    const char p = s_[m - 1];
    if (isOpChar(p) || ((p == 'V' || p == 'D') && keywordEndsAt(m))) return true;
    if (p != 'E' || m + 1 >= n || !IsDigit(s_[m + 1])) return false;
    if (m < 2) return pascal;
    const char pp = s_[m - 2];
    if (!pascal) return IsDigit(pp) || pp == options_.decimalSeparator;
    return IsDigit(pp) || pp == '.' || pp == options_.decimalSeparator || isOpChar(pp) ||
           ((pp == 'V' || pp == 'D') && keywordEndsAt(m - 1));
  };
  // Whether a variable's name ends right before m. A name holds no DIV or
  // MOD, so it starts at its run of name characters or after the last
  // keyword in that run.
  auto variableEndsAt = [&](int m) {
    int v = m;
    while (v > 0 && IsNameChar(s_[v - 1])) --v;
    for (int k = v; k + 3 <= m; ++k)
      if (keywordEndsAt(k + 3)) v = std::max(v, k + 3);
    return v < m && VariableSlot(v, m) != nullptr;
  };

  for (int k = 0; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s_[k]);
    const int lv = bal_[k] - minBal;
    if (kBeforeOperand(static_cast<char>(c))) pos_[c].push_back(k);
    switch (c) {
      case '+':
      case '-': {
        const bool sign = mayBeSign(k);
        (c == '+' ? anyPlus_ : anyMinus_).Add(lv, k);
        if (!sign) binPM_.Add(lv, k);
        if (!sign && c == '+') binPlus_.Add(lv, k);
        // A sign splits a sum or difference only after a variable's name, or
        // after a comma that may end a literal (1,-2 is 1 minus 2).
        const bool afterComma = commaLiterals_ && k > 0 && s_[k - 1] == ',';
        if (k > 0 && (!sign || (s_[k - 1] == 'E' && variableEndsAt(k)) || afterComma))
          (c == '+' ? splitPlus_ : splitMinus_).Add(lv, k);
        if (afterComma) (c == '+' ? commaPlus_ : commaMinus_).Add(lv, k);
        break;
      }
      case '*':
        star_.Add(lv, k);
        break;
      case '/':
        divOp_.Add(lv, k);
        break;
      case '^':
        caret_.Add(lv, k);
        break;
      case ',':
        comma_.Add(lv, k);
        break;
      case 'D':
        if (k + 3 <= n && s_.compare(k, 3, "DIV") == 0) {
          divPos_.push_back(k);
          divOp_.Add(lv, k);
        }
        break;
      case 'M':
        if (k + 3 <= n && s_.compare(k, 3, "MOD") == 0) {
          modPos_.push_back(k);
          divOp_.Add(lv, k);
        }
        break;
      default:
        break;
    }
  }
  const int levels = maxBal - minBal + 1;
  // The indexes the quick search asks about a range's own level.
  const int both = LevelIndex::kBefore | LevelIndex::kAfter;
  for (const auto& [index, directions] : {std::pair{&binPM_, both},
                                          {&commaPlus_, both},
                                          {&commaMinus_, +LevelIndex::kBefore},
                                          {&divOp_, +LevelIndex::kBefore},
                                          {&binPlus_, +LevelIndex::kAfter},
                                          {&star_, +LevelIndex::kAfter},
                                          {&caret_, +LevelIndex::kAfter},
                                          {&splitPlus_, +LevelIndex::kAfter},
                                          {&splitMinus_, +LevelIndex::kAfter}})
    index->FindNeighbours(bal_, minBal, levels, directions);
  for (LevelIndex* index : {&binPM_, &binPlus_, &star_, &divOp_, &caret_, &comma_, &splitPlus_,
                            &splitMinus_, &commaPlus_, &commaMinus_, &anyPlus_, &anyMinus_})
    index->Finish(levels);
}

std::span<const int> Compiler::AtLevel(const LevelIndex& index, int b) const {
  return index.At(bal_[b] - minBal_);
}

int Compiler::FirstIn(std::span<const int> v, int from, int to) {
  auto it = std::lower_bound(v.begin(), v.end(), from);
  return (it != v.end() && *it < to) ? *it : -1;
}

// Marks the runs of literal characters that might hold a literal overflowing
// a double, or reaching 2^63 as the exponent of "^". Ranges touching such a
// run try candidates the literal way, so that the error arises exactly where
// the literal would be met; every other range can raise nothing, and there
// both ways give the same answer. A literal is below 10^(digits + exponent),
// which bounds every literal a run of its characters can hold.
void Compiler::MarkRiskyLiterals() {
  const int n = static_cast<int>(s_.size());
  const char sep = options_.pascalNumberformat ? '.' : options_.decimalSeparator;
  auto mantissa = [&](char c) { return IsDigit(c) || c == sep; };
  // An upper bound on the digits plus positive exponent of any literal in
  // the literal-like run starting at k, and where that run ends. A literal
  // holds at most one separator, so its digits lie in two neighbouring
  // groups of the run, and only the one ending the run has the exponent.
  //
  // A literal is only ever asked for as a whole range, and a range ends at
  // the text's end or before an operator, a comma or ")". So a run that
  // stops before anything else (1E400; or 1E400X) holds no literal able to
  // raise, except one ending at a comma inside it, which has no exponent.
  const bool innerCommas = sep == ',';
  auto rangeMayEndAt = [&](int k) {
    return k >= n || kAfterRange(s_[k]) || s_.compare(k, 3, "DIV") == 0 ||
           s_.compare(k, 3, "MOD") == 0;
  };
  auto magnitudeAt = [&](int k, int& end) {
    long long before = 0, group = 0, most = 0;  // digits of the group before, this one
    long long mostAtComma = 0;                  // of a literal ending at a comma inside
    for (; k < n && mantissa(s_[k]); ++k) {
      if (IsDigit(s_[k])) {
        ++group;
      } else {
        if (innerCommas) mostAtComma = std::max(mostAtComma, before + group);
        before = group;
        group = 0;
      }
      most = std::max(most, before + group);
    }
    // Without a mantissa digit the literal is 0, whatever its exponent.
    if (before + group > 0 && k + 1 < n && (s_[k] == 'E' || s_[k] == 'e')) {
      int p = k + 1;
      if (s_[p] == '+' || s_[p] == '-') ++p;
      long long exp = 0;
      if (s_[k + 1] != '-')
        while (p < n && IsDigit(s_[p]) && exp < 100000) exp = exp * 10 + (s_[p++] - '0');
      while (p < n && IsDigit(s_[p])) ++p;
      most = std::max(most, before + group + exp);
      k = p;
    }
    end = k;
    return rangeMayEndAt(k) ? most : mostAtComma;
  };
  auto& mark = ws_->mark;  // +1 where a risky run starts, -1 after
  mark.assign(static_cast<size_t>(n) + 1, 0);
  auto markRun = [&](int from, int to) {
    ++mark[static_cast<size_t>(from)];
    --mark[static_cast<size_t>(std::max(to, from + 1))];
  };
  for (int k = 0; k < n; ++k) {
    int end = k;
    const bool runStart = mantissa(s_[k]) && (k == 0 || !mantissa(s_[k - 1]));
    if (runStart && magnitudeAt(k, end) > 308) markRun(k, end);
    if (s_[k] == '^') {
      int p = k + 1;
      if (p < n && (s_[p] == '+' || s_[p] == '-')) ++p;
      if (magnitudeAt(p, end) >= 19) markRun(k + 1, end);
    }
  }
  for (int k = 0, depth = 0; k < n; ++k) {
    const bool was = depth > 0;
    depth += mark[static_cast<size_t>(k)];
    if (depth > 0 && !was) riskyRuns_.push_back({k, k + 1});
    if (depth > 0) riskyRuns_.back().second = k + 1;
  }
  nextLive_.resize(riskyRuns_.size() + 1);
  for (size_t i = 0; i < nextLive_.size(); ++i) nextLive_[i] = static_cast<int>(i);
  runAtBlock_.clear();
  if (riskyRuns_.empty()) return;
  runAtBlock_.resize((static_cast<size_t>(n) >> kRunBlockBits) + 1);
  size_t run = 0;
  for (size_t block = 0; block < runAtBlock_.size(); ++block) {
    const int from = static_cast<int>(block << kRunBlockBits);
    while (run < riskyRuns_.size() && riskyRuns_[run].second <= from) ++run;
    runAtBlock_[block] = static_cast<int>(run);
  }
}

int Compiler::LiveRun(int k) const {
  while (nextLive_[static_cast<size_t>(k)] != k) {
    int& next = nextLive_[static_cast<size_t>(k)];
    next = nextLive_[static_cast<size_t>(next)];
    k = next;
  }
  return k;
}

size_t Compiler::FirstRunEndingAfter(int b) const {
  // The runs are disjoint, so their ends are in order too: from the first
  // one ending after b's block, the few ending inside it are passed.
  if (riskyRuns_.empty()) return 0;
  auto run = static_cast<size_t>(runAtBlock_[static_cast<size_t>(b) >> kRunBlockBits]);
  while (run < riskyRuns_.size() && riskyRuns_[run].second <= b) ++run;
  return run;
}

int Compiler::FirstLiveRiskFrom(int b) const {
  const int n = static_cast<int>(s_.size());
  if (literalEverywhere_) return b;
  const auto live = static_cast<size_t>(LiveRun(static_cast<int>(FirstRunEndingAfter(b))));
  return live < riskyRuns_.size() ? std::max(b, riskyRuns_[live].first) : n;
}

bool Compiler::AnyRisk(int b, int e) const {
  if (literalEverywhere_) return true;
  const size_t run = FirstRunEndingAfter(b);
  return run < riskyRuns_.size() && riskyRuns_[run].first < e;
}

bool Compiler::Literal(int b, int e) const {
  if (literalEverywhere_) return true;
  if (riskyRuns_.empty()) return false;
  const auto live = static_cast<size_t>(LiveRun(static_cast<int>(FirstRunEndingAfter(b))));
  return live < riskyRuns_.size() && riskyRuns_[live].first < e;
}

// A bracket group is entered only through its bracket (a term, an operand, a
// call's argument list) or as the arguments of a two-argument call: any range
// starting or ending inside it is unbalanced and fails without a look. So
// when the literal way through those entries raises nothing, nothing inside
// the group can raise for any enclosing range, and the enclosing ranges may
// take the quick way. Groups are settled innermost first; an entry that
// raises leaves its group to the literal way, which raises only if the
// search really gets there.
//
// That holds only for a group that, like every bracket around it, stands
// alone in its enclosing bracket (or in the text): beside another group,
// "(" of one and ")" of the other make a bracket or a call whose inner text,
// as in MAX(1E355,)() or (MAX(1E355,))*((2)), starts or ends inside it.
// Such a text is no term, yet the literal way searches its parts and may
// meet a literal that no entry reached. Other groups are left to the
// literal way.
void Compiler::SettleBracketGroups() {
  if (literalEverywhere_ || riskyRuns_.empty()) return;
  const int n = static_cast<int>(s_.size());
  // Per "(": the "(" of its enclosing group (-1 for the text); per enclosing
  // group (shifted by one), how many groups it holds directly; and per "(",
  // whether its group or one around it has a sibling.
  auto& parent = ws_->parent;
  auto& groups = ws_->groups;
  auto& open = ws_->open;
  parent.assign(static_cast<size_t>(n), -1);
  groups.assign(static_cast<size_t>(n) + 1, 0);
  open.clear();
  for (int k = 0; k < n; ++k) {
    if (s_[k] == '(') {
      parent[static_cast<size_t>(k)] = open.empty() ? -1 : open.back();
      ++groups[static_cast<size_t>(parent[static_cast<size_t>(k)] + 1)];
      open.push_back(k);
    } else if (s_[k] == ')' && !open.empty()) {
      open.pop_back();
    }
  }
  auto& exposed = ws_->exposed;
  exposed.assign(static_cast<size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    if (s_[k] != '(') continue;
    const int up = parent[static_cast<size_t>(k)];
    exposed[static_cast<size_t>(k)] =
        groups[static_cast<size_t>(up + 1)] > 1 || (up >= 0 && exposed[static_cast<size_t>(up)]);
  }
  open.clear();
  for (int c = 0; c < n; ++c) {
    if (s_[c] == '(') open.push_back(c);
    if (s_[c] != ')' || open.empty()) continue;
    const int o = open.back();
    open.pop_back();
    if (exposed[static_cast<size_t>(o)] || !Literal(o + 1, c)) continue;
    bool raised = Get(rBr, o, c + 1).raised;
    for (int b = o - 1; !raised && b >= 0 && IsNameChar(s_[b]) &&
                        static_cast<size_t>(o - b) <= twoArg_.MaxNameLength();
         --b)
      raised = Get(rF2, b, c + 1).raised;
    if (raised) continue;
    // Everything inside is settled: no run there can raise any more.
    const auto first = std::lower_bound(riskyRuns_.begin(), riskyRuns_.end(), o,
                                        [](const auto& run, int pos) { return run.first < pos; });
    for (int i = LiveRun(static_cast<int>(first - riskyRuns_.begin()));
         static_cast<size_t>(i) < riskyRuns_.size() && riskyRuns_[static_cast<size_t>(i)].first < c;
         i = LiveRun(i + 1))
      nextLive_[static_cast<size_t>(i)] = i + 1;
  }
}

// A long chain (1-1-1-..., 1+1+1+..., ((((1)))), SIN(SIN(...))) is searched
// from its whole text down to its last link, one recursion per link, and the
// recursion's frames run through more memory than the caches hold. Settling
// the links first, from the innermost out, lets that search find each link
// remembered one step down. Around a literal able to raise the search may
// stop long before (or never get there), and settling ahead cost more than
// it saved: brackets there are left alone, chain links only settled under
// the conditions in SettleChains. Short chains recurse shallowly anyway and
// are left alone.
constexpr int kShallowChain = 16;
constexpr size_t kRiskySettleLookups = 16;

void Compiler::SettleFromInside() {
  const int n = static_cast<int>(s_.size());
  // A link settled may be one the search never asks for, and cost more than
  // one step where the quick search can not narrow the candidates; so the
  // settling stops after a few looks per character, and what is left is
  // searched as before.
  settleBudget_ = lookups_ + 16 * static_cast<size_t>(n);
  auto& open = ws_->openGroups;  // "(" position, height of the groups inside so far
  open.clear();
  for (int c = 0; c < n; ++c) {
    if (s_[c] == '(') open.push_back({c, 0});
    if (s_[c] != ')' || open.empty()) continue;
    const auto [o, inner] = open.back();
    open.pop_back();
    const int height = inner + 1;
    if (!open.empty()) open.back().second = std::max(open.back().second, height);
    SettleChains(o + 1, c);
    // A two-argument call's second argument is searched from after the
    // first comma that works, mostly the first one.
    if (const int comma = FirstIn(AtLevel(comma_, o + 1), o + 1, c); comma >= 0)
      SettleChains(comma + 1, c);
    if (height < kShallowChain || lookups_ >= settleBudget_ || AnyRisk(o, c + 1)) continue;
    Get(rBr, o, c + 1);
    for (int b = o - 1;
         b >= 0 && IsNameChar(s_[b]) &&
         static_cast<size_t>(o - b) <= std::max(oneArg_.MaxNameLength(), twoArg_.MaxNameLength());
         --b) {
      Get(rF1, b, c + 1);
      Get(rF2, b, c + 1);
    }
  }
  SettleChains(0, n);
}

// The operators on the level of [s, t) split it the way the search will:
// sums and products to the right, so their right operands run to the end of
// the stretch; differences and quotients to the left, so their left operands
// start after the last looser operator.
void Compiler::SettleChains(int s, int t) {
  // Each operator takes a character: a short stretch holds no long chain.
  if (t - s < kShallowChain) return;
  auto onLevel = [&](const LevelIndex& index) {
    const auto all = AtLevel(index, s);
    return std::span<const int>(std::lower_bound(all.begin(), all.end(), s),
                                std::lower_bound(all.begin(), all.end(), t));
  };
  // The links: only the "+" and "-" between two operands, and those after a
  // comma that may end a literal (1,-1,-1 is a chain of differences). Signs
  // that may split after a variable's name are taken for sums' right
  // operands alone (below): ending a difference's left operand, they leave
  // the quick search many candidates.
  std::span<const int> pm = onLevel(binPM_), plus = onLevel(binPlus_);
  std::vector<int> pmWithCommas, plusWithCommas;
  if (commaLiterals_) {
    const auto commaPlus = onLevel(commaPlus_), commaMinus = onLevel(commaMinus_);
    if (!commaPlus.empty() || !commaMinus.empty()) {
      std::vector<int> commaSigns;
      std::merge(commaPlus.begin(), commaPlus.end(), commaMinus.begin(), commaMinus.end(),
                 std::back_inserter(commaSigns));
      std::merge(pm.begin(), pm.end(), commaSigns.begin(), commaSigns.end(),
                 std::back_inserter(pmWithCommas));
      std::merge(plus.begin(), plus.end(), commaPlus.begin(), commaPlus.end(),
                 std::back_inserter(plusWithCommas));
      pm = pmWithCommas, plus = plusWithCommas;
    }
  }
  const auto stars = onLevel(star_), divs = onLevel(divOp_);
  if (pm.size() + stars.size() + divs.size() < kShallowChain) return;
  // The first operator on the level after b: the search of a range from b
  // meets the operand before it first.
  auto linkEnd = [&](int b) {
    int end = t;
    for (const auto v : {pm, stars, divs})
      if (const auto it = std::upper_bound(v.begin(), v.end(), b); it != v.end())
        end = std::min(end, *it);
    return end;
  };
  // A range around a literal that may raise is settled only when its first
  // operand is clear of it (the search gets past that operand and on to the
  // rest), and only while such settling stays cheap: around such a literal
  // the search may stop long before the links settled ahead.
  auto settle = [&](Rec r, int b, int e) {
    if (b >= e || lookups_ >= settleBudget_) return;
    const bool risky = AnyRisk(b, e);
    if (risky && (!settleRisky_ || AnyRisk(b, linkEnd(b)))) return;
    const size_t before = lookups_;
    Get(r, b, e);
    if (risky && lookups_ - before > kRiskySettleLookups) settleRisky_ = false;
  };

  // The stretch between the "+" and "-" around q.
  auto stretchEnd = [&](int q) {
    const auto it = std::upper_bound(pm.begin(), pm.end(), q);
    return it == pm.end() ? t : *it;
  };
  auto after = [&](std::span<const int> v, int q, int floor) {  // just after the last v below q
    const auto it = std::lower_bound(v.begin(), v.end(), q);
    return it == v.begin() ? floor : std::max(floor, *(it - 1) + 1);
  };
  for (auto it = stars.rbegin(); it != stars.rend(); ++it)
    settle(cDiffRight, *it + 1, stretchEnd(*it));
  for (int q : divs) {
    const int from = after(pm, q, s);
    settle(cProdLeft, after(stars, q, from), q);
  }
  for (int q : pm)
    if (s_[static_cast<size_t>(q)] == '-') settle(cSumLeft, after(plus, q, s), q);
  // Every "+" that may split, signs after a variable's name too (E+1 with a
  // variable E): the search takes a sum's right operand from each of them.
  const auto splitting = onLevel(splitPlus_);
  for (auto it = splitting.rbegin(); it != splitting.rend(); ++it) settle(cSumRight, *it + 1, t);
}

// ---------------------------------------------------------------- literals

inline bool Compiler::NumSyntax(int b, int e) const {
  if (IsPi(b, e)) return true;
  int p = b;
  if (p < e && (s_[p] == '+' || s_[p] == '-')) ++p;
  if (p == e) return false;
  const bool pascal = options_.pascalNumberformat;
  const char sep = pascal ? '.' : options_.decimalSeparator;
  int digits = 0;
  while (p < e && IsDigit(s_[p])) ++p, ++digits;
  bool hasSep = false;
  if (p < e && s_[p] == sep) {
    hasSep = true;
    ++p;
    while (p < e && IsDigit(s_[p])) ++p, ++digits;
  }
  // The locale conversion wants a digit or a separator before the exponent.
  if (!pascal && digits == 0 && !hasSep) return false;
  if (p < e && (s_[p] == 'E' || s_[p] == 'e')) {
    ++p;
    if (p < e && (s_[p] == '+' || s_[p] == '-')) ++p;
    if (p == e || !IsDigit(s_[p])) return false;
    while (p < e && IsDigit(s_[p])) ++p;
  }
  return p == e;
}

// The digits read as a decimal number times ten to the exponent, in extended
// precision. Assumes NumSyntax holds.
long double Compiler::NumValue(int b, int e) const {
  if (IsPi(b, e)) return s_[b] == '-' ? -3.141592653589793 : 3.141592653589793;
  const char sep = options_.pascalNumberformat ? '.' : options_.decimalSeparator;
  std::string buf;
  buf.reserve(static_cast<size_t>(e - b) + 2);
  bool negative = false, anyDigit = false;
  int p = b;
  if (s_[p] == '+' || s_[p] == '-') negative = s_[p++] == '-';
  for (; p < e && s_[p] != 'E' && s_[p] != 'e'; ++p) {
    if (IsDigit(s_[p])) {
      anyDigit = true;
      buf += s_[p];
    } else if (s_[p] == sep) {
      buf += '.';
    }
  }
  long double v = 0;
  if (anyDigit) {
    if (buf[0] == '.') buf.insert(buf.begin(), '0');
    if (p < e)
      buf.append("E").append(s_, static_cast<size_t>(p + 1), static_cast<size_t>(e - p - 1));
    // strtold follows LC_NUMERIC; the engine always reads a full stop.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    v = strtold_l(buf.c_str(), nullptr, cLocale);
  }
  return negative ? -v : v;
}

double Compiler::LiteralAsDouble(int b, int e) const {
  const double d = LiteralValue(b, e);
  if (std::isinf(d)) throw EOverflow();
  return d;
}

double Compiler::LiteralValue(int b, int e) const {
  // A literal of 10^309 or more overflows whatever its digits; reading one
  // with a long exponent takes the conversion many big-number steps.
  {
    int p = b;
    if (p < e && (s_[p] == '+' || s_[p] == '-')) ++p;
    int mantissaEnd = p;
    while (mantissaEnd < e && s_[mantissaEnd] != 'E' && s_[mantissaEnd] != 'e') ++mantissaEnd;
    long long integerDigits = 0;
    while (p + integerDigits < mantissaEnd && IsDigit(s_[p + integerDigits])) ++integerDigits;
    // The power of ten of the first digit that is not 0.
    long long magnitude = integerDigits;
    bool found = false;
    for (int k = p; k < mantissaEnd && !found; ++k) {
      if (!IsDigit(s_[k])) continue;  // the separator
      --magnitude;
      found = s_[k] != '0';
    }
    if (found && mantissaEnd + 1 < e && s_[mantissaEnd + 1] != '-') {
      long long exponent = 0;
      for (int k = mantissaEnd + 1; k < e; ++k)
        if (IsDigit(s_[k]) && exponent < 1000000) exponent = exponent * 10 + (s_[k] - '0');
      if (magnitude + exponent >= 309) return HUGE_VAL;
    }
  }
  return static_cast<double>(NumValue(b, e));
}

inline Outcome Compiler::Num(int b, int e) {
  Outcome o;
  o.ok = NumSyntax(b, e);
  // Read the literal now, so that its overflow ends the compile here.
  if (o.ok && Literal(b, e) && std::isinf(LiteralValue(b, e))) return RaisedOverflow();
  return o;
}

ValueSlot* Compiler::VariableSlot(int b, int e) const {
  if (e <= b || static_cast<size_t>(e - b) > variables_.MaxNameLength() || identEnd_[b] < e)
    return nullptr;
  ValueSlot* const* slot = variables_.Find(std::string_view(s_).substr(b, e - b));
  return slot ? *slot : nullptr;
}

Outcome Compiler::Var(int b, int e) const {
  Outcome o;
  o.ok = VariableSlot(b, e) != nullptr;
  return o;
}

bool Compiler::IsOneArgName(int b, int e) const {
  return e > b && static_cast<size_t>(e - b) <= oneArg_.MaxNameLength() &&
         oneArg_.Find(std::string_view(s_).substr(b, e - b)) != nullptr;
}

bool Compiler::IsTwoArgName(int b, int e) const {
  return e > b && static_cast<size_t>(e - b) <= twoArg_.MaxNameLength() &&
         twoArg_.Find(std::string_view(s_).substr(b, e - b)) != nullptr;
}

// ---------------------------------------------------------------- recognisers

// Every bit of the key reaches the low bits that pick the place: the keys of
// one text differ mostly in their high bits (the recogniser, the start).
inline size_t MemoHash(uint64_t key) {
  key ^= key >> 30;
  key *= 0xBF58476D1CE4E5B9ull;
  key ^= key >> 27;
  key *= 0x94D049BB133111EBull;
  return static_cast<size_t>(key ^ (key >> 31));
}

// An error met by the search travels up as an outcome, remembered with every
// range on the way like any other, and is raised once the search is over:
// unwinding the recursion of a long chain took longer than the search.
Outcome Compiler::RaisedOverflow() {
  if (!overflowRaised_) {
    const EOverflow error;
    overflowRaised_ = Carrying(error, std::make_exception_ptr(error)).raised;
  }
  Outcome o;
  o.raised = overflowRaised_;
  return o;
}

Outcome Compiler::Carrying(const Exception& error, const std::exception_ptr& thrown) {
  size_t i = 0;
  while (i < raised_.size() &&
         (*raisedKinds_[i].first != typeid(error) || raisedKinds_[i].second != error.Message()))
    ++i;
  if (i == raised_.size()) {
    // Never: the literals raise two kinds of error, and a compact memo place
    // holds seven.
    if (i == 7) std::rethrow_exception(thrown);
    raised_.push_back(thrown);
    raisedKinds_.push_back({&typeid(error), error.Message()});
  }
  Outcome o;
  o.raised = static_cast<uint8_t>(i + 1);
  return o;
}

void Compiler::Raise(const Outcome& o) const {
  if (o.raised) std::rethrow_exception(raised_[o.raised - 1u]);
}

const OperatorInfo kSum{rSum, '+', nullptr, cSumLeft, cSumRight};
const OperatorInfo kDiff{rDiff, '-', nullptr, cSumLeft, cDiffRight};
const OperatorInfo kProd{rProd, '*', nullptr, cProdLeft, cDiffRight};
const OperatorInfo kIDiv{rIDiv, 0, "DIV", cProdLeft, cDivRight};
const OperatorInfo kRem{rRem, 0, "MOD", cProdLeft, cDivRight};
const OperatorInfo kQuot{rQuot, '/', nullptr, cProdLeft, cDivRight};
const OperatorInfo kPow{rPow, '^', nullptr, cPowLeft, cPowLeft /* unused: own rule */};

const OperatorInfo& InfoOf(Rec r) {
  switch (r) {
    case rSum:
      return kSum;
    case rDiff:
      return kDiff;
    case rProd:
      return kProd;
    case rIDiv:
      return kIDiv;
    case rRem:
      return kRem;
    case rQuot:
      return kQuot;
    default:
      return kPow;
  }
}

// Rejections that need no other recogniser: they are exact both ways of
// trying candidates, and keep most ranges out of the memo.
bool Compiler::PlainlyNot(Rec r, int b, int e) const {
  if (b >= e) return true;
  // No form holds a ")" closing a bracket opened before the text: every
  // split leaves it in a part that must itself be a term, a bracket's inner
  // text would hold it too. Nor does any hold a stray character. The literal
  // way still searches such a text, as a literal inside it may raise, but
  // only one before the first such ")" or character: every part it tries
  // either ends before it, or starts before it and holds it, or starts
  // after a first part that held it, which never succeeds.
  if (Blocked(b, e)) return true;
  switch (r) {
    case rBr:
      return e - b < 2 || s_[b] != '(' || s_[e - 1] != ')';
    case rNeg:
      return s_[b] != '-';
    case rF1:
    case rF2: {
      if (s_[e - 1] != ')') return true;
      const int p = CallBracket(b, e);
      return p <= b || (r == rF1 ? !IsOneArgName(b, p) : !IsTwoArgName(b, p));
    }
    case rSum:
    case rDiff:
    case rProd:
    case rIDiv:
    case rRem:
    case rQuot:
    case rPow: {
      // A candidate needs a balanced left and right text.
      if (Bal(b, e) != 0) return true;
      if (Literal(b, e)) return !LiteralCandidateIn(InfoOf(r), b, e);
      // The quick search's own first looks, so that a text refused by them
      // takes no place in the memo.
      const int lo = b + 1;
      if (r != rDiff && s_[b] == InfoOf(r).ch) return true;
      const auto anyIn = [&](const LevelIndex& index) { return index.FirstAfter(b, e) >= 0; };
      switch (r) {
        case rSum:
          return !anyIn(splitPlus_);
        case rDiff: {
          const int last = LastLooserSign(lo, e);
          if (last >= 0 && s_[static_cast<size_t>(last)] == '+') return true;
          return FirstSplitMinus(b, last, e) < 0;
        }
        case rProd: {
          const int q = star_.FirstAfter(b, e);
          return q < 0 || q == e - 1 || anyIn(binPM_);
        }
        case rPow: {
          const int q = caret_.FirstAfter(b, e);
          return q < 0 || q == e - 1 || caret_.FirstAfter(q, e) >= 0;
        }
        default: {
          const int q = divOp_.LastBefore(lo, e);
          if (q < 0) return true;
          const char c = s_[static_cast<size_t>(q)];
          if (c != (r == rQuot ? '/' : r == rIDiv ? 'D' : 'M')) return true;
          return (c == '/' ? q == e - 1 : q + 3 == e) || anyIn(binPM_) || anyIn(star_);
        }
      }
    }
    default:
      return false;
  }
}

Outcome Compiler::Get(Rec r, int b, int e) {
  if (PlainlyNot(r, b, e)) return Outcome{};
  if (r == rNum) return Num(b, e);
  if (r == rVar) return Var(b, e);
  // An operand that is a literal or a variable, as most are, is answered
  // without a place in the memo: it costs less than the place.
  if (r >= cSumLeft) {
    Outcome o;
    if (CheckPlain(b, e, o) || NoTighterForm(r, b, e)) return o;
  }
  const uint64_t key = memo_.Key(r, b, e);
  ++lookups_;
  if (Outcome known; memo_.Find(key, known)) return known;
  if (options_.recognitions) ++*options_.recognitions;
  const Outcome o = Compute(r, b, e, nullptr);
  memo_.Insert(key, o);
  return o;
}

Outcome Compiler::Compute(Rec r, int b, int e, Outputs* out) {
  switch (r) {
    case rNum:
      return Num(b, e);
    case rVar:
      return Var(b, e);
    case rBr:
      return Bracketed(b, e, out);
    case rTerm:
      return Term(b, e);
    case rNeg:
      return Negation(b, e, out);
    case rSum:
    case rDiff:
    case rProd:
    case rIDiv:
    case rRem:
    case rQuot:
    case rPow:
      return Split(InfoOf(r), b, e, out);
    case rF1:
      return Function1(b, e, out);
    case rF2:
      return Function2(b, e, out);
    default:
      return Check(r, b, e);
  }
}

Outcome Compiler::Bracketed(int b, int e, Outputs* out) {
  Outcome o;
  if (e - b < 2 || s_[b] != '(' || s_[e - 1] != ')') return o;
  if (out) out->Left(b + 1, e - 1);
  // Not remembered: only this bracket asks for its inner text, and the
  // bracket's outcome is remembered.
  Outcome t;
  if (!Blocked(b + 1, e - 1)) {
    if (options_.recognitions) ++*options_.recognitions;
    t = Term(b + 1, e - 1);
  }
  if (t.raised) return t;
  if (!t.ok) return o;
  o.ok = true;
  o.at = 1 + t.at;
  return o;
}

Outcome Compiler::Term(int b, int e) {
  Outcome o;
  if (b >= e) return o;
  static constexpr Rec kOrder[] = {rNum,  rVar, rNeg,  rSum, rDiff, rProd,
                                   rIDiv, rRem, rQuot, rPow, rF2,   rF1};
  for (Rec r : kOrder) {
    const Outcome form = Get(r, b, e);
    if (form.raised) return form;
    if (form.ok) {
      o.ok = true;
      return o;
    }
  }
  const Outcome br = Get(rBr, b, e);
  if (br.raised) return br;
  if (br.ok) {
    o.ok = true;
    o.at = br.at;
  }
  return o;
}

Outcome Compiler::Negation(int b, int e, Outputs* out) {
  Outcome o;
  if (b >= e || s_[b] != '-') return o;
  if (out) out->Left(b + 1, e);
  const Outcome br = Get(rBr, b + 1, e);
  if (br.raised) return br;
  if (br.ok) {
    if (out) out->Left(b + 1 + br.at, e - br.at);
    o.ok = true;
    o.at = br.at;
    return o;
  }
  for (Rec r : {rVar, rPow, rF1, rF2}) {
    const Outcome form = Get(r, b + 1, e);
    if (form.raised) return form;
    if (form.ok) {
      o.ok = true;
      return o;
    }
  }
  return o;
}

bool Compiler::NoTighterForm(Rec list, int b, int e) const {
  // Every form these lists hold but a bracket or a call splits at "*", "/",
  // DIV, MOD or "^" on the range's own level, both ways of trying
  // candidates; a bracket or a call ends in ")".
  if (list != cDiffRight && list != cDivRight && list != cPowLeft) return false;
  if (s_[e - 1] == ')') return false;
  return list == cPowLeft || (star_.FirstAfter(b, e) < 0 && caret_.FirstAfter(b, e) < 0 &&
                              divOp_.LastBefore(b + 1, e) < 0);
}

bool Compiler::CheckPlain(int b, int e, Outcome& o) {
  o = Outcome{};
  if (b >= e) return true;
  const Outcome num = Num(b, e);
  if (num.raised) {
    o = num;
    return true;
  }
  o.ok = num.ok || Var(b, e).ok;
  return o.ok;
}

Outcome Compiler::Check(Rec list, int b, int e) {
  // Get has tried the literal and the variable.
  Outcome o;
  const Outcome br = Get(rBr, b, e);
  if (br.raised) return br;
  if (br.ok) {
    o.ok = o.viaBracket = true;
    o.at = br.at;
    return o;
  }
  const Rec* first = nullptr;
  size_t count = 0;
  switch (list) {
    case cSumLeft:
      first = kSumLeftList, count = std::size(kSumLeftList);
      break;
    case cSumRight:
      first = kSumRightList, count = std::size(kSumRightList);
      break;
    case cDiffRight:
      first = kDiffRightList, count = std::size(kDiffRightList);
      break;
    case cProdLeft:
      first = kProdLeftList, count = std::size(kProdLeftList);
      break;
    case cDivRight:
      first = kDivRightList, count = std::size(kDivRightList);
      break;
    default:
      first = kPowLeftList, count = std::size(kPowLeftList);
      break;
  }
  for (size_t k = 0; k < count; ++k) {
    const Outcome form = Get(first[k], b, e);
    if (form.raised) return form;
    if (form.ok) {
      o.ok = true;
      return o;
    }
  }
  return o;
}

// The right operand of "^": a literal decides the kind by its value.
Outcome Compiler::PowerRight(int b, int e) {
  Outcome o;
  if (b >= e) return o;
  const Outcome num = Get(rNum, b, e);
  if (num.raised) return num;
  if (num.ok) {
    const long double v = static_cast<double>(NumValue(b, e));
    int64_t t64 = 0;
    try {
      t64 = p10::TruncToInt64(v);
    } catch (const Exception& error) {
      return Raised(error);
    }
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(t64)));
    o.ok = true;
    if (static_cast<long double>(t) != v) {
      o.kind = kRealPower;
    } else {
      o.kind = t == 2 ? kSquare : t == 3 ? kCube : t == 4 ? kFourthPower : kIntegerPower;
    }
    return o;
  }
  o.kind = kRealPower;
  if (Get(rVar, b, e).ok) {
    o.ok = true;
    return o;
  }
  const Outcome br = Get(rBr, b, e);
  if (br.raised) return br;
  if (br.ok) {
    o.ok = o.viaBracket = true;
    o.at = br.at;
    return o;
  }
  for (Rec r : {rF1, rF2}) {
    const Outcome call = Get(r, b, e);
    if (call.raised) return call;
    if (call.ok) {
      o.ok = true;
      return o;
    }
  }
  return o;
}

// One candidate position q of a splitting recogniser, checked in the literal
// order: outputs first, then the balances, the left operand, the right one.
bool Compiler::TryCandidate(const OperatorInfo& op, int b, int q, int e, Outputs* out, Outcome& res,
                            const Outcome* knownLeft) {
  const int rb = q + (op.ch ? 1 : 3);
  const bool balanced = Bal(b, q) == 0 && Bal(rb, e) == 0;
  if (out) {
    out->Right(rb, e);
    if (op.rec != rSum || balanced) out->Left(b, q);
  }
  if (!balanced) return false;
  auto right = [&] { return op.rec == rPow ? PowerRight(rb, e) : Get(op.right, rb, e); };
  Outcome l, r;
  // A raise ends the search with it.
  auto stop = [&](const Outcome& raised) {
    res = raised;
    return true;
  };
  if (out || Literal(b, e)) {
    l = knownLeft ? *knownLeft : Get(op.left, b, q);
    if (l.raised) return stop(l);
    if (!l.ok) return false;
    if (out && l.viaBracket) out->Left(b + l.at, q - l.at);
    r = right();
    if (r.raised) return stop(r);
    if (!r.ok) return false;
    if (out && r.viaBracket) out->Right(rb + r.at, e - r.at);
  } else {
    // Nothing can raise here, so the cheaper side goes first: the right
    // operand, a suffix shared by every candidate.
    r = right();
    if (r.raised) return stop(r);
    if (!r.ok) return false;
    l = Get(op.left, b, q);
    if (l.raised) return stop(l);
    if (!l.ok) return false;
  }
  res.ok = true;
  res.kind = r.kind;
  res.at = q;
  return true;
}

Outcome Compiler::Split(const OperatorInfo& op, int b, int e, Outputs* out) {
  if (out || Literal(b, e)) return SplitLiteral(op, b, e, out);
  return SplitQuick(op, b, e);
}

const LevelIndex& Compiler::LiteralCandidates(const OperatorInfo& op) const {
  return op.rec == rSum    ? anyPlus_
         : op.rec == rDiff ? anyMinus_
         : op.rec == rProd ? star_
         : op.rec == rPow  ? caret_
                           : divOp_;
}

bool Compiler::LiteralCandidateIn(const OperatorInfo& op, int b, int e) const {
  if (op.ch && s_[b] == op.ch && op.rec != rDiff) return false;
  // First the indexes that answer in one look: a "+" or "-" that may split
  // is a candidate, and "*" and "^" are all of them.
  switch (op.rec) {
    case rSum:
      if (splitPlus_.FirstAfter(b, e - 1) >= 0) return true;
      break;
    case rDiff:
      if (splitMinus_.FirstAfter(b, e - 1) >= 0) return true;
      break;
    case rProd:
      return star_.FirstAfter(b, e - 1) >= 0;
    case rPow:
      return caret_.FirstAfter(b, e - 1) >= 0;
    default:
      break;
  }
  const auto cands = AtLevel(LiteralCandidates(op), b);
  const char c = op.ch ? op.ch : op.word[0];
  int looked = 0;
  for (auto it = std::upper_bound(cands.begin(), cands.end(), b); it != cands.end(); ++it) {
    if (s_[static_cast<size_t>(*it)] != c) {
      if (++looked > 8) return true;  // "/" before DIV or MOD: not worth the look
      continue;
    }
    return op.ch ? *it < e - 1 : *it + 3 < e;
  }
  return false;
}

int Compiler::LeftScanOf(Rec r, int b, std::span<const int> cands) {
  if (firstScan_.empty()) firstScan_.assign(s_.size() + 1, -1);
  int& first = firstScan_[static_cast<size_t>(b)];
  for (int i = first; i >= 0; i = leftScans_[static_cast<size_t>(i)].sameStart)
    if (leftScans_[static_cast<size_t>(i)].rec == r) return i;
  LeftScan scan;
  scan.next = static_cast<size_t>(std::upper_bound(cands.begin(), cands.end(), b) - cands.begin());
  scan.sameStart = first;
  scan.rec = r;
  first = static_cast<int>(leftScans_.size());
  leftScans_.push_back(scan);
  return first;
}

Outcome Compiler::SplitLiteral(const OperatorInfo& op, int b, int e, Outputs* out) {
  Outcome res;
  if (!out) {
    // Without outputs to write, a candidate off the level of b fails without
    // a look: only those on it are tried, in the same order. And a candidate
    // whose left operand failed once fails for every end: each start keeps
    // the candidates whose left operand succeeded, and how far it has looked.
    if (b >= e || Bal(b, e) != 0) return res;
    if (op.ch && s_[b] == op.ch && op.rec != rDiff) return res;
    const LevelIndex& index = LiteralCandidates(op);
    const char c = op.ch ? op.ch : op.word[0];
    // The last candidate that can be tried before e (past it, the rest of
    // the text is no operand).
    auto beyond = [&](int q) { return op.ch ? q >= e - 1 : q + 3 >= e; };
    const auto cands = AtLevel(index, b);
    // Searches for shorter ranges from b, run while trying a candidate, may
    // add to the scan (and move the scans), so it is looked up by number.
    const int scan = LeftScanOf(op.rec, b, cands);
    for (int node = leftScans_[static_cast<size_t>(scan)].head; node >= 0;
         node = keptNodes_[static_cast<size_t>(node)].second) {
      const int q = keptNodes_[static_cast<size_t>(node)].first;
      if (beyond(q)) return res;
      if (TryCandidate(op, b, q, e, nullptr, res)) return res;
    }
    // A left operand holding a binary "+" (for "+" and "-"; any binary "+" or
    // "-" for the others) fails, and where it touches no literal able to
    // raise, it fails without a look: such candidates are passed over up to
    // the first one whose left operand reaches such a literal.
    const int binary = (op.rec == rSum || op.rec == rDiff ? binPlus_ : binPM_)
                           .FirstAfter(b, static_cast<int>(s_.size()));
    auto next = [&]() -> size_t& { return leftScans_[static_cast<size_t>(scan)].next; };
    while (next() < cands.size()) {
      const int q = cands[next()];
      if (binary >= 0 && q > binary && !Literal(b, q)) {
        const int risk = FirstLiveRiskFrom(b);
        const auto past = std::upper_bound(cands.begin(), cands.end(), std::max(risk, q));
        next() = static_cast<size_t>(past - cands.begin());
        continue;
      }
      if (s_[static_cast<size_t>(q)] != c) {
        ++next();
        continue;
      }
      if (beyond(q)) return res;
      const Outcome left = Get(op.left, b, q);
      if (left.raised) return left;
      ++next();
      if (!left.ok) continue;
      LeftScan& kept = leftScans_[static_cast<size_t>(scan)];
      const int node = static_cast<int>(keptNodes_.size());
      keptNodes_.push_back({q, -1});
      (kept.tail >= 0 ? keptNodes_[static_cast<size_t>(kept.tail)].second : kept.head) = node;
      kept.tail = node;
      if (TryCandidate(op, b, q, e, nullptr, res, &left)) return res;
    }
    return res;
  }
  // For the message of a text no form accepts, where nothing can raise:
  // every candidate fails, so only the last one's writes stand (for "+" the
  // left one of the last balanced candidate, as the others do not write it).
  const bool lastOnly = out && !AnyRisk(b, e);
  int last = -1, lastBalanced = -1;
  const auto& positions = op.ch               ? pos_[static_cast<unsigned char>(op.ch)]
                          : op.word[0] == 'D' ? divPos_
                                              : modPos_;
  const int from = (op.rec == rDiff) ? b + 1 : b, to = op.ch ? e : e - 2;
  for (auto it = std::lower_bound(positions.begin(), positions.end(), from);
       it != positions.end() && *it < to; ++it) {
    const int q = *it;
    if (op.ch && (q == b || q == e - 1)) break;
    if (!op.ch && (q == b || q + 3 == e)) continue;  // an empty operand: not a candidate
    if (!lastOnly) {
      if (TryCandidate(op, b, q, e, out, res)) return res;
      continue;
    }
    last = q;
    if (Bal(b, q) == 0 && Bal(q + (op.ch ? 1 : 3), e) == 0) lastBalanced = q;
  }
  if (op.rec == rSum && lastBalanced >= 0 && lastBalanced != last &&
      TryCandidate(op, b, lastBalanced, e, out, res))
    return res;
  if (last >= 0) TryCandidate(op, b, last, e, out, res);
  return res;
}

int Compiler::LastLooserSign(int lo, int e) const {
  return std::max(
      {binPM_.LastBefore(lo, e), commaPlus_.LastBefore(lo, e), commaMinus_.LastBefore(lo, e)});
}

int Compiler::FirstSplitMinus(int b, int last, int e) const {
  // A "-" found there is binary, or follows a comma that may end a literal:
  // either way one that may split.
  return last >= 0 ? last : splitMinus_.FirstAfter(b, e);
}

Outcome Compiler::SplitQuick(const OperatorInfo& op, int b, int e) {
  Outcome res;
  if (b >= e || Bal(b, e) != 0) return res;
  if (op.ch && s_[b] == op.ch && op.rec != rDiff) return res;  // the first occurrence is first
  const int lo = b + 1;
  switch (op.rec) {
    case rSum: {
      int first = binPlus_.FirstAfter(b, e);
      const int firstAfterComma = commaPlus_.FirstAfter(b, e);
      if (firstAfterComma >= 0 && (first < 0 || firstAfterComma < first)) first = firstAfterComma;
      const int to = first < 0 ? e : first + 1;
      const auto& cands = AtLevel(splitPlus_, b);
      // The right operand runs to e whatever the start, so a candidate whose
      // right operand failed fails for every start: each end keeps, from
      // where it has looked on, the candidates whose right operand succeeded.
      auto it = std::lower_bound(cands.begin(), cands.end(), lo);
      if (std::lower_bound(it, cands.end(), to) - it < 8) {  // a few: tried as they are
        for (; it != cands.end() && *it < to; ++it) {
          if (*it == e - 1) return res;
          if (TryCandidate(op, b, *it, e, nullptr, res)) return res;
        }
        return res;
      }
      RightScan& known = sumRights_[e];
      auto tryLeft = [&](int q, const Outcome& r) {
        const Outcome l = Get(op.left, b, q);
        if (l.raised) return res = l, true;
        if (!l.ok) return false;
        res.ok = true;
        res.kind = r.kind;
        res.at = q;
        return true;
      };
      std::vector<int> ok;
      for (; it != cands.end() && *it < std::min(to, known.from); ++it) {
        if (*it == e - 1) return res;
        const Outcome r = Get(op.right, *it + 1, e);
        if (r.raised) return r;
        if (!r.ok) continue;
        ok.push_back(*it);
        if (tryLeft(*it, r)) return res;
      }
      if (known.from >= to) {
        if (to == e && known.from > lo) known.from = lo, known.ok = std::move(ok);
        return res;
      }
      for (auto k = std::lower_bound(known.ok.begin(), known.ok.end(), lo);
           k != known.ok.end() && *k < to; ++k) {
        if (*k == e - 1) return res;
        if (tryLeft(*k, Get(op.right, *k + 1, e))) return res;
      }
      if (lo < known.from) {
        ok.insert(ok.end(), known.ok.begin(), known.ok.end());
        known.ok = std::move(ok);
        known.from = lo;
      }
      return res;
    }
    case rDiff: {
      const int last = LastLooserSign(lo, e);
      if (last >= 0 && s_[last] == '+') return res;
      for (int q = FirstSplitMinus(b, last, e); q >= 0; q = splitMinus_.FirstAfter(q, e)) {
        if (q == e - 1) return res;
        if (TryCandidate(op, b, q, e, nullptr, res)) return res;
      }
      return res;
    }
    case rProd: {
      const int q = star_.FirstAfter(b, e);
      if (q < 0 || q == e - 1) return res;
      if (binPM_.FirstAfter(b, e) >= 0) return res;
      TryCandidate(op, b, q, e, nullptr, res);
      return res;
    }
    case rIDiv:
    case rRem:
    case rQuot: {
      const int q = divOp_.LastBefore(lo, e);
      if (q < 0) return res;
      const bool isDiv = s_[q] == 'D', isMod = s_[q] == 'M';
      if ((op.rec == rQuot && s_[q] != '/') || (op.rec == rIDiv && !isDiv) ||
          (op.rec == rRem && !isMod))
        return res;
      if (op.ch ? q == e - 1 : q + 3 == e) return res;
      if (binPM_.FirstAfter(b, e) >= 0 || star_.FirstAfter(b, e) >= 0) return res;
      TryCandidate(op, b, q, e, nullptr, res);
      return res;
    }
    default: {  // "^"
      const int q = caret_.FirstAfter(b, e);
      if (q < 0 || q == e - 1) return res;
      if (caret_.FirstAfter(q, e) >= 0) return res;
      TryCandidate(op, b, q, e, nullptr, res);
      return res;
    }
  }
}

Outcome Compiler::Function1(int b, int e, Outputs* out) {
  Outcome o;
  const int p = CallBracket(b, e);
  if (p <= b || !IsOneArgName(b, p)) return o;
  if (out && s_[e - 1] == ')') out->Left(p + 1, e - 1);
  const Outcome br = Get(rBr, p, e);
  if (br.raised) return br;
  if (!br.ok) return o;
  if (out) out->Left(p + br.at, e - br.at);
  o.ok = true;
  o.at = br.at;
  return o;
}

Outcome Compiler::Function2(int b, int e, Outputs* out) {
  Outcome o;
  if (e - b < 2 || s_[e - 1] != ')') return o;
  const int p = CallBracket(b, e);
  if (p <= b || !IsTwoArgName(b, p)) return o;
  const int mb = p + 1, me = e - 1;
  auto attempt = [&](int c) {
    if (out) out->Left(mb, c);
    const Outcome first = Get(rTerm, mb, c);
    if (first.raised) return o = first, true;
    if (!first.ok) return false;
    if (out) out->Left(mb + first.at, c - first.at), out->Right(c + 1, me);
    const Outcome second = Get(rTerm, c + 1, me);
    if (second.raised) return o = second, true;
    if (!second.ok) return false;
    if (out) out->Right(c + 1 + second.at, me - second.at);
    o.ok = true;
    o.at = c;
    return true;
  };
  if (out || Literal(b, e)) {
    const auto& commas = pos_[static_cast<unsigned char>(',')];
    for (auto it = std::lower_bound(commas.begin(), commas.end(), mb);
         it != commas.end() && *it < me; ++it) {
      if (*it == mb || *it == me - 1 || attempt(*it)) return o;
    }
    return o;
  }
  // An argument holds no comma outside brackets, so only the first such
  // comma can separate them; unless literals hold commas, when each comma
  // outside brackets is tried in turn (a comma inside them leaves an
  // argument unbalanced, which no term is).
  if (mb < me && s_[mb] == ',') return o;
  const auto commas = AtLevel(comma_, mb);
  for (auto it = std::lower_bound(commas.begin(), commas.end(), mb); it != commas.end() && *it < me;
       ++it) {
    if (*it == me - 1 || attempt(*it) || !commaLiterals_) return o;
  }
  return o;
}

// ---------------------------------------------------------------- walk

Classified Compiler::Classify(int b, int e) {
  Classified c;
  const Outcome num = Get(rNum, b, e);
  Raise(num);
  if (num.ok) {
    c.ok = true;
    c.what = Classified::kLiteral;
    c.lb = b, c.le = e;
    return c;
  }
  if (ValueSlot* slot = VariableSlot(b, e)) {
    c.ok = true;
    c.what = Classified::kVariable;
    c.variable = slot;
    return c;
  }
  static constexpr std::pair<Rec, uint8_t> kOrder[] = {
      {rNeg, kNegate},         {rSum, kAdd},     {rDiff, kSubtract}, {rProd, kMultiply},
      {rIDiv, kIntegerDivide}, {rRem, kModulo},  {rQuot, kDivide},   {rPow, 0},
      {rF1, kFunction1},       {rF2, kFunction2}};
  for (auto [r, kind] : kOrder) {
    const Outcome o = Get(r, b, e);
    Raise(o);
    if (o.ok) {
      c.ok = true;
      c.what = Classified::kOperation;
      c.kind = r == rPow ? o.kind : kind;
      Operands(r, b, e, o, c);
      return c;
    }
  }
  return c;
}

void Compiler::Operands(Rec r, int b, int e, const Outcome& o, Classified& c) {
  // Asked again: each was found on the way to o, and is remembered or plain.
  auto operand = [&](int from, int to, const Outcome& found, int& lb, int& le) {
    lb = from + found.at, le = to - found.at;
  };
  switch (r) {
    case rNeg:
      operand(b + 1, e, o, c.lb, c.le);
      return;
    case rF1:
      operand(CallBracket(b, e), e, o, c.lb, c.le);
      return;
    case rF2: {
      const int mb = CallBracket(b, e) + 1, me = e - 1, comma = o.at;
      operand(mb, comma, Get(rTerm, mb, comma), c.lb, c.le);
      operand(comma + 1, me, Get(rTerm, comma + 1, me), c.rb, c.re);
      return;
    }
    default: {
      const OperatorInfo& op = InfoOf(r);
      const int q = o.at, rb = q + (op.ch ? 1 : 3);
      operand(b, q, Get(op.left, b, q), c.lb, c.le);
      operand(rb, e, r == rPow ? PowerRight(rb, e) : Get(op.right, rb, e), c.rb, c.re);
      return;
    }
  }
}

void Compiler::RaiseSyntaxError(int b, int e) {
  // Try every form again, the literal way, to learn what the last attempted
  // split left in the operand texts.
  Outputs out;
  for (Rec r : {rNeg, rSum, rDiff, rProd, rIDiv, rRem, rQuot, rPow, rF1, rF2})
    Raise(Compute(r, b, e, &out));
  std::string msg = "Error parsing expression:\r";
  if (!out.leftSet && !out.rightSet) {
    msg.append(s_, static_cast<size_t>(b), static_cast<size_t>(e - b));
  } else {
    auto text = [&](bool set, int lb, int le) {
      return set ? s_.substr(static_cast<size_t>(lb), static_cast<size_t>(le - lb))
                 : std::string(" ");
    };
    msg += text(out.leftSet, out.lb, out.le);
    msg += '\r';
    msg += text(out.rightSet, out.rb, out.re);
  }
  throw ESyntaxError(msg);
}

ValueSlot* Compiler::NewSlot(double v) {
  slots_.reserve(slots_.size() + 1);
  slots_.push_back(new ValueSlot(v));
  return slots_.back();
}

void Compiler::Place(int level, int index, int side, ValueSlot* slot) {
  OperationRecord* rec = table_[level][index];
  (side == 1 ? rec->Arg1 : rec->Arg2) = slot;
}

void Compiler::Visit(int b, int e, int level, int index, int side) {
  const Classified c = Classify(b, e);
  if (!c.ok) RaiseSyntaxError(b, e);  // only the whole text can get here
  if (c.what == Classified::kLiteral) {
    Place(level, index, side, NewSlot(LiteralAsDouble(b, e)));
    return;
  }
  if (c.what == Classified::kVariable) {
    Place(level, index, side, c.variable);
    return;
  }
  const int L = level + 1;
  if (L > MaxNestingLevels) throw ETooManyNestings("Expression contains too many nestings");
  const int i = levelCount_[L] + 1;
  if (i > MaxOperationsPerLevel) throw EExpressionTooComplex("Expression is too complex");
  maxLevel_ = std::max(maxLevel_, L);

  records_.reserve(records_.size() + 1);
  auto* rec = new OperationRecord;
  records_.push_back(rec);
  rec->Kind = c.kind;
  if (c.kind == kFunction1 || c.kind == kFunction2) {
    const int p = CallBracket(b, e);
    const auto& table = c.kind == kFunction1 ? oneArg_ : twoArg_;
    rec->Routine = *table.Find(std::string_view(s_).substr(b, p - b));
  }
  rec->Result = NewSlot(0.0);
  table_[L][i] = rec;
  Place(level, index, side, rec->Result);

  const bool oneOperand = c.kind == kNegate || c.kind == kSquare || c.kind == kCube ||
                          c.kind == kFourthPower || c.kind == kFunction1;
  if (oneOperand) {
    levelCount_[L] = i;
    Visit(c.lb, c.le, L, i, 1);
    return;
  }
  Visit(c.lb, c.le, L, i, 1);
  if (c.kind < kAdd || c.kind > kFunction2) throw EParserInternalError("TParser internal error");
  if (levelCount_[L] + 1 > MaxOperationsPerLevel)
    throw EExpressionTooComplex("Expression is too complex");
  levelCount_[L] = i;
  Visit(c.rb, c.re, L, i, 2);
}

void Compiler::ReleaseAll() {
  if (handedOver_) return;
  for (auto* r : records_) delete r;
  for (auto* s : slots_) delete s;
  records_.clear();
  slots_.clear();
}

void Compiler::Prepare() {
  for (char& c : s_) c = UpCase(c);
  const size_t first = s_.find_first_not_of(' ');
  if (first == std::string::npos) {
    s_.clear();
  } else {
    s_ = s_.substr(first, s_.find_last_not_of(' ') - first + 1);
  }
  if (s_.find(' ') != std::string::npos) throw EExpressionHasBlanks("Expression has blanks");
  long long balance = 0;
  for (char c : s_) balance += (c == '(') - (c == ')');
  if (balance > 0) throw EMissMatchingBracket("Missing brackets in expression (\")\")");
  if (balance < 0) throw EMissMatchingBracket("Missing brackets in expression (\"(\")");
}

OperationRecord* Compiler::Build() {
  Prepare();
  const char sep = options_.decimalSeparator;
  const bool locale = !options_.pascalNumberformat;
  commaLiterals_ = locale && sep == ',';
  // A separator that is an operator, a bracket or part of a name would make
  // literals overlap what the indexes take for operators.
  const bool oddSeparator = locale && sep != '.' && sep != ',' &&
                            (IsNameChar(sep) || std::strchr("+-*/^()", sep) != nullptr);
  BuildIndexes();
  literalEverywhere_ = options_.literalSearch || oddSeparator;
  MarkRiskyLiterals();
  size_t places = 1024;
  while (places < s_.size() * 2 && places < (size_t(1) << 22)) places *= 2;
  memo_.Reset(places, s_.size() <= Memo::kCompactLength);
  leftScans_.clear();
  firstScan_.clear();
  keptNodes_.clear();
  SettleBracketGroups();
  SettleFromInside();

  int b = 0, e = static_cast<int>(s_.size());
  for (;;) {
    const Outcome br = Get(rBr, b, e);
    Raise(br);
    if (!br.ok) break;
    b += br.at, e -= br.at;
  }

  auto* placeholder = new OperationRecord;
  records_.push_back(placeholder);
  table_[0][1] = placeholder;
  levelCount_[0] = 1;
  Visit(b, e, 0, 1, 1);

  if (maxLevel_ == 0) {
    placeholder->Result = placeholder->Arg1;
    handedOver_ = true;
    return placeholder;
  }
  OperationRecord* head = nullptr;
  OperationRecord* tail = nullptr;
  for (int L = maxLevel_; L >= 1; --L) {
    for (int i = 1; i <= levelCount_[L]; ++i) {
      OperationRecord* r = table_[L][i];
      (tail ? tail->Next : head) = r;
      tail = r;
    }
  }
  delete placeholder;  // its Arg1 is the top record's result, owned by the list
  handedOver_ = true;
  return head;
}

// Deep texts recurse deeply; long ones compile on a thread with a stack
// sized for them. Shorter ones fit any ordinary thread's stack (sanitizers
// make the frames several times larger).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_LARGE_FRAMES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__) || defined(KV_LARGE_FRAMES)
constexpr size_t kCallerStackLength = 1024;
#else
constexpr size_t kCallerStackLength = 8192;
#endif

#ifdef KV_KEEP_BUILD_STACK
// The build thread's stack, kept per calling thread from one long text to the
// next: a fresh one costs a page fault for every page the recursion touches,
// which took as long as the compile itself. Between builds its pages are
// handed back lazily, so the kernel may take them when memory runs short.
class BuildStack {
 public:
  ~BuildStack() { Release(); }
  // A stack of at least `length` bytes above a guard page, or nullptr.
  void* Reserve(size_t length) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    length = (length + page - 1) / page * page;
    if (length <= length_) return top_ - length_;
    Release();
    void* area = mmap(nullptr, length + page, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    if (mprotect(area, page, PROT_NONE) != 0) {  // an overflow faults instead of writing on
      munmap(area, length + page);
      return nullptr;
    }
    area_ = static_cast<char*>(area);
    top_ = area_ + page + length;
    length_ = length;
    return area_ + page;
  }
  size_t Length() const { return length_; }
  void Lend() const {
#ifdef MADV_FREE
    madvise(top_ - length_, length_, MADV_FREE);
#endif
  }

 private:
  void Release() {
    if (area_) munmap(area_, static_cast<size_t>(top_ - area_));
    area_ = top_ = nullptr;
    length_ = 0;
  }
  char* area_ = nullptr;
  char* top_ = nullptr;
  size_t length_ = 0;
};
thread_local BuildStack buildStack;
#else
// Without mmap the thread gets a stack of its own each time.
struct BuildStack {
  void* Reserve(size_t) { return nullptr; }
  size_t Length() const { return 0; }
  void Lend() const {}
};
thread_local BuildStack buildStack;
#endif

struct BuildJob {
  Compiler* compiler;
  OperationRecord* result = nullptr;
  std::exception_ptr error;
};

void* RunBuild(void* arg) {
  auto* job = static_cast<BuildJob*>(arg);
  try {
    job->result = job->compiler->Build();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

OperationRecord* BuildOperationList(const std::string& expression,
                                    const NameTable<ValueSlot*>& variables,
                                    const NameTable<TRoutine>& oneArgFunctions,
                                    const NameTable<TRoutine>& twoArgFunctions,
                                    const CompileOptions& options) {
  if (expression.size() > MaxExpressionLength)
    throw EExpressionTooComplex("Expression is too complex");
  Compiler compiler(expression, variables, oneArgFunctions, twoArgFunctions, options);
  if (expression.size() < kCallerStackLength) return compiler.Build();

  BuildJob job{&compiler, nullptr, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  const size_t stackLength = (size_t(64) << 20) + expression.size() * 4096;
  void* stack = buildStack.Reserve(stackLength);
  if (stack)
    pthread_attr_setstack(&attr, stack, buildStack.Length());
  else
    pthread_attr_setstacksize(&attr, stackLength);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, RunBuild, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw EExpressionTooComplex("Expression is too complex");
  pthread_join(thread, nullptr);
  if (stack) buildStack.Lend();
  if (job.error) std::rethrow_exception(job.error);
  return job.result;
}
