// The native back end for x86-64 Linux; elsewhere Translate gives nothing and
// the routines run as they are. The few instruction forms it needs are
// encoded here directly: a general assembler spent more time than the
// compiler itself on long expressions.
//
// Frame: "sub rsp, 8" keeps calls aligned and is the only prologue (a
// program without calls takes it in its error exits only); the registered
// unwind information describes it, for debuggers and profilers walking
// through the code.
//
// Errors: the code calls the routines' step forms, which report their error
// in eax; any error leaves through one exit, which raises it from there
// (the unwind information carries the exception into Value) or, when the
// program's cell asks for a report, puts it into the cell and returns 0.
// So Value keeps a plain call into the code and Evaluate throws nothing.
//
// Registers: r8 and r9 hold base addresses of the slots (reloaded after each
// call), r10, r11 and rdi address outlying slots, rax keeps a result slot's
// old value until its new one has been checked, rcx and rdx are scratch.
// The x87 stack is empty between records, as every call expects.
#include "NativeCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__linux__)
#define KV_NATIVE_CODE 1
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "NativeEncoder.h"
#include "Parser10Routines.h"

// libgcc's registry of unwind information for generated code.
extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);
#endif

namespace {

bool DisabledByEnvironment() {
  const char* v = std::getenv("KV_NO_JIT");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

}  // namespace

#ifndef KV_NATIVE_CODE

NativeProgram::~NativeProgram() = default;
bool NativeProgram::Available() {
  return false;
}
std::unique_ptr<NativeProgram> NativeProgram::Translate(const OperationRecord*,
                                                        const NameTable<ValueSlot*>*, Check) {
  return nullptr;
}

#else

namespace {

using namespace x86;

// Error exits of the inline code: they run at the failing record and tell
// the error, as the routine would.

// The record stored a double that is not finite: the slot gets its old value
// back; NaN came from an invalid operation, infinity from an overflow.
EvalError RestoreNotFinite(ValueSlot* slot, uint64_t oldBits) {
  const double stored = *slot;
  std::memcpy(slot, &oldBits, sizeof oldBits);
  return std::isnan(stored) ? kInvalidOp : kOverflow;
}

// The divisor is zero; nothing was stored.
EvalError DivisionError(const ValueSlot* dividend) {
  return *dividend == 0.0 ? kInvalidOp : kZeroDivide;
}

constexpr uint64_t kOneBits = 0x3FF0000000000000ull;
constexpr uint64_t kMinusOneBits = 0xBFF0000000000000ull;

TRoutine FunctionRoutine(const char* name) {
  for (const auto& f : p10::OneArgFunctionList)
    if (std::strcmp(f.name, name) == 0) return f.routine;
  for (const auto& f : p10::TwoArgFunctionList)
    if (std::strcmp(f.name, name) == 0) return f.routine;
  return nullptr;
}

enum class Inline {
  None,
  Add,
  Subtract,
  Multiply,
  Divide,
  Negate,
  Square,
  Cube,
  Fourth,
  Max,
  Min,
  Abs,
  Heav,
  Sign,
  Zero,
  Nothing
};

// Records are told apart by the routine they run, not by their kind: that
// routine is what the interpreter calls.
struct RoutineMap {
  TRoutine max = FunctionRoutine("MAX"), min = FunctionRoutine("MIN"), abs = FunctionRoutine("ABS"),
           heav = FunctionRoutine("HEAV"), sign = FunctionRoutine("SIGN"),
           zero = FunctionRoutine("ZERO");

  Inline Of(TRoutine r) const {
    using namespace p10;
    if (r == RoutineNothing) return Inline::Nothing;
    if (r == RoutineAdd) return Inline::Add;
    if (r == RoutineSubtract) return Inline::Subtract;
    if (r == RoutineMultiply) return Inline::Multiply;
    if (r == RoutineDivide) return Inline::Divide;
    if (r == RoutineNegate) return Inline::Negate;
    if (r == RoutineSquare) return Inline::Square;
    if (r == RoutineCube) return Inline::Cube;
    if (r == RoutineFourthPower) return Inline::Fourth;
    if (r == max) return Inline::Max;
    if (r == min) return Inline::Min;
    if (r == abs) return Inline::Abs;
    if (r == heav) return Inline::Heav;
    if (r == sign) return Inline::Sign;
    if (r == zero) return Inline::Zero;
    return Inline::None;
  }
};

const RoutineMap& Routines() {
  static const RoutineMap map;
  return map;
}

// Room per record: the longest inline form (a division with three
// outlying slots and both base registers reloaded) and its two error exits
// stay well below it; the writer checks anyway.
constexpr size_t kBytesPerRecord = 320;
constexpr size_t kFixedBytes = 96;
constexpr size_t kUnwindBytes = 128;

class Emitter {
 public:
  // Without the variable table every slot that no record writes counts as
  // a variable.
  Emitter(uint8_t* buffer, size_t room, const NameTable<ValueSlot*>* variables,
          NativeProgram::Cell* cell)
      : w_(buffer, room), variables_(variables), cell_(cell) {}

  // Emits the whole program; false when the room did not suffice.
  bool Emit(const OperationRecord* head) {
    ChooseBases(head);
    Survey(head);
    // Aligned calls need a frame; a program without calls takes one only
    // on its way out through an error exit.
    if (hasCalls_) {
      w_.Put(Op::SubRsp8);
      frameFrom_ = w_.Size();
    }
    const OperationRecord* last = head;
    index_ = 0;
    for (const OperationRecord* r = head; r; r = r->Next, ++index_) Record(*r), last = r;
    w_.Fpu(kFld[0], kFld[1], Slot(last->Result, RDI));  // the value, returned in st0
    if (hasCalls_) w_.Put(Op::AddRsp8);
    w_.Put(Op::Ret);
    if (!hasCalls_) frameFrom_ = w_.Size();
    for (const Exit& e : exits_) {
      w_.Bind(e.jump, w_.Size());
      if (!hasCalls_) w_.Put(Op::SubRsp8);
      w_.MovImm(RDI, reinterpret_cast<uint64_t>(e.slot));
      if (e.notFinite) w_.Put(Op::MovRsiRax);
      w_.MovImm(RAX, e.notFinite ? reinterpret_cast<uint64_t>(&RestoreNotFinite)
                                 : reinterpret_cast<uint64_t>(&DivisionError));
      w_.Put(Op::CallRax);
      failJumps_.push_back(w_.JumpAlways());
    }
    // The one way out after an error, with the error in eax and the frame
    // taken: raised, or into the cell with 0 as the value.
    if (!failJumps_.empty()) {
      for (size_t at : failJumps_) w_.Bind(at, w_.Size());
      w_.MovImm(RCX, reinterpret_cast<uint64_t>(cell_));
      static_assert(offsetof(NativeProgram::Cell, error) == 0);
      static_assert(offsetof(NativeProgram::Cell, report) == 4);
      w_.Put(Op::CmpReportAtRcx4Zero);
      const size_t raise = w_.Jump(kZero);
      w_.Put(Op::StoreEaxAtRcx);
      w_.Put(Op::Fldz);
      w_.Put(Op::AddRsp8);
      w_.Put(Op::Ret);
      w_.Bind(raise, w_.Size());
      w_.Put(Op::MovEdiEax);
      w_.MovImm(RAX, reinterpret_cast<uint64_t>(&RaiseEvalError));
      w_.Put(Op::CallRax);  // never returns
    }
    return !w_.Overflowed();
  }

  // Where the frame of 8 bytes begins: the end of the prologue, or the
  // error exits of a program without calls.
  size_t FrameFrom() const { return frameFrom_; }
  size_t Size() const { return w_.Size(); }

 private:
  struct Exit {
    size_t jump;            // where the jump's offset sits
    const ValueSlot* slot;  // the result slot, or the dividend
    bool notFinite;
  };

  // What is known of the slots before any code runs: which record writes
  // each result slot, and which slots are variables; the rest are constants,
  // whose values never change. Kept in an open-addressing table: these
  // lookups run several times per record.
  struct SlotInfo {
    const ValueSlot* slot = nullptr;
    long writer = -1;
    bool variable = false;
  };

  SlotInfo& Entry(const ValueSlot* s) {
    size_t i = size_t((reinterpret_cast<uintptr_t>(s) >> 3) * 0x9E3779B97F4A7C15ull) & mask_;
    while (slots_[i].slot && slots_[i].slot != s) i = (i + 1) & mask_;
    return slots_[i];
  }
  const SlotInfo* Find(const ValueSlot* s) const {
    size_t i = size_t((reinterpret_cast<uintptr_t>(s) >> 3) * 0x9E3779B97F4A7C15ull) & mask_;
    while (slots_[i].slot && slots_[i].slot != s) i = (i + 1) & mask_;
    return slots_[i].slot ? &slots_[i] : nullptr;
  }

  void Survey(const OperationRecord* head) {
    size_t count = 0;
    for (const OperationRecord* r = head; r; r = r->Next, ++count)
      if (Routines().Of(r->Routine) == Inline::None) hasCalls_ = true;
    const size_t variables = variables_ ? variables_->Entries().size() : 0;
    size_t size = 16;
    while (size < 2 * (count + variables)) size *= 2;
    slots_.assign(size, SlotInfo());
    mask_ = size - 1;
    size_t index = 0;
    for (const OperationRecord* r = head; r; r = r->Next, ++index)
      if (r->Result) {
        SlotInfo& e = Entry(r->Result);
        if (!e.slot) e.slot = r->Result, e.writer = long(index);
      }
    if (variables_)
      for (const auto& v : variables_->Entries()) {
        SlotInfo& e = Entry(v.value);
        e.slot = v.value;
        e.variable = true;
      }
    finite_.assign(count, false);
  }

  // The index of the record writing s, or -1.
  long WriterOf(const ValueSlot* s) const {
    const SlotInfo* e = Find(s);
    return e ? e->writer : -1;
  }

  bool Constant(const ValueSlot* s, double& value) const {
    if (!variables_ || !s || Find(s)) return false;
    value = *s;
    return std::isfinite(value);
  }

  // Finite at every evaluation: a finite constant, or the result of an
  // earlier record that only ever stores finite values.
  bool Finite(const ValueSlot* s) const {
    double c;
    if (Constant(s, c)) return true;
    const long w = WriterOf(s);
    return w >= 0 && size_t(w) < index_ && finite_[size_t(w)];
  }

  void MarkFinite(const OperationRecord& r) {
    const long w = WriterOf(r.Result);
    if (w >= 0 && size_t(w) == index_) finite_[size_t(w)] = true;
  }

  // Whether the arithmetic of r provably stays within the double range, so
  // that its store needs no check. With finite operands: a sum with a
  // constant of at most 2^969 stays below the point where rounding reaches
  // infinity (DBL_MAX + 2^970), even after rounding to extended first; a
  // product with a constant of at most 1, and a quotient by one of at least
  // 1, are no larger than the other operand.
  bool StaysInRange(const OperationRecord& r, Inline op) const {
    if (!Finite(r.Arg1) || !Finite(r.Arg2)) return false;
    double c;
    switch (op) {
      case Inline::Add:
      case Inline::Subtract:
        return (Constant(r.Arg1, c) && std::fabs(c) <= 0x1p969) ||
               (Constant(r.Arg2, c) && std::fabs(c) <= 0x1p969);
      case Inline::Multiply:
        return (Constant(r.Arg1, c) && std::fabs(c) <= 1) ||
               (Constant(r.Arg2, c) && std::fabs(c) <= 1);
      case Inline::Divide:
        return Constant(r.Arg2, c) && std::fabs(c) >= 1;
      default:
        return false;
    }
  }

  static bool Near(uintptr_t base, uintptr_t p) {
    const int64_t d = int64_t(p - base);
    return d > -0x7FFFFF00LL && d < 0x7FFFFF00LL;
  }

  // Slots sit in at most a few clusters (the heap, the component's own
  // fields): one base register each for the first two.
  void ChooseBases(const OperationRecord* head) {
    for (const OperationRecord* r = head; r; r = r->Next)
      for (const ValueSlot* s : {r->Arg1, r->Arg2, r->Result}) {
        if (!s) continue;
        const auto p = reinterpret_cast<uintptr_t>(s);
        if (bases_ == 0 || (bases_ == 1 && !Near(base_[0], p))) base_[bases_++] = p;
        if (bases_ == 2) return;
      }
  }

  // The address of a slot (plus offset); an outlying one is loaded into reg.
  Mem Slot(const ValueSlot* s, Reg reg, int offset = 0) {
    const auto p = reinterpret_cast<uintptr_t>(s) + uintptr_t(offset);
    static constexpr Reg kBaseRegs[2] = {R8, R9};
    for (int i = 0; i < bases_; ++i)
      if (Near(base_[i], p)) {
        if (!loaded_[i]) {
          w_.MovImm(kBaseRegs[i], base_[i]);
          loaded_[i] = true;
        }
        return {kBaseRegs[i], int32_t(int64_t(p - base_[i]))};
      }
    w_.MovImm(reg, p);
    return {reg, 0};
  }

  Mem A(const OperationRecord& r) { return Slot(r.Arg1, R10); }
  Mem B(const OperationRecord& r) { return Slot(r.Arg2, R11); }
  Mem Res(const OperationRecord& r) { return Slot(r.Result, RDI); }

  void Fpu(const uint8_t (&op)[2], Mem m) { w_.Fpu(op[0], op[1], m); }

  // Before an x87 result is stored: keep the slot's old value in rax.
  void KeepOld(const OperationRecord& r) { w_.Load(RAX, Res(r)); }

  // Rounds st0 into the result slot once and pops it; a stored infinity or
  // NaN (all exponent bits set) leaves through the not-finite exit.
  void StoreChecked(const OperationRecord& r) {
    Fpu(kFstp, Res(r));
    w_.Load32(RDX, Slot(r.Result, RDI, 4));
    w_.Put(Op::AddEdxEdx);  // the sign goes
    w_.Put(Op::CmpEdxExponentMask);
    exits_.push_back({w_.Jump(kAboveOrEqual), r.Result, true});
  }

  void Record(const OperationRecord& r) {
    const Inline op = Routines().Of(r.Routine);
    switch (op) {
      case Inline::Nothing:
        return;
      case Inline::Add:
      case Inline::Subtract:
      case Inline::Multiply:
      case Inline::Divide: {
        double divisor;
        if (op == Inline::Divide && !(Constant(r.Arg2, divisor) && divisor != 0)) {
          // b = 0 (either sign) fails before anything is stored.
          w_.Load(RDX, B(r));
          w_.Put(Op::AddRdxRdx);
          exits_.push_back({w_.Jump(kZero), r.Arg1, false});
        }
        const bool inRange = StaysInRange(r, op);
        if (!inRange) KeepOld(r);
        Fpu(kFld, A(r));
        Fpu(op == Inline::Add        ? kFadd
            : op == Inline::Subtract ? kFsub
            : op == Inline::Multiply ? kFmul
                                     : kFdiv,
            B(r));
        if (inRange)
          Fpu(kFstp, Res(r));
        else
          StoreChecked(r);
        MarkFinite(r);  // checked or in range: never anything else
        return;
      }
      case Inline::Square:
      case Inline::Cube:
      case Inline::Fourth:
        KeepOld(r);
        Fpu(kFld, A(r));
        if (op == Inline::Cube) w_.Put(Op::FldSt0);
        w_.Put(Op::FmulSt0St0);
        if (op == Inline::Cube) w_.Put(Op::FmulpSt1St0);  // (a * a) * a
        if (op == Inline::Fourth) w_.Put(Op::FmulSt0St0);
        StoreChecked(r);
        MarkFinite(r);
        return;
      // Bit operations on the double: exactly what the routines store.
      case Inline::Negate:
      case Inline::Abs:
        w_.Load(RAX, A(r));
        w_.Put(op == Inline::Negate ? Op::BtcRax63 : Op::BtrRax63);
        w_.Store(Res(r), RAX);
        if (Finite(r.Arg1)) MarkFinite(r);
        return;
      case Inline::Max:  // a >= b ? a : b; false for NaN, which then gives b
        w_.Load(RAX, A(r));
        w_.Load(RDX, B(r));
        w_.Movsd(0, A(r));
        w_.Ucomisd(0, B(r));
        w_.Put(Op::CmovbRaxRdx);  // below or unordered
        w_.Store(Res(r), RAX);
        if (Finite(r.Arg1) && Finite(r.Arg2)) MarkFinite(r);
        return;
      case Inline::Min:  // a < b ? a : b, i.e. b > a takes a
        w_.Load(RAX, A(r));
        w_.Load(RDX, B(r));
        w_.Movsd(1, B(r));
        w_.Ucomisd(1, A(r));
        w_.Put(Op::CmovbeRaxRdx);  // not above takes b
        w_.Store(Res(r), RAX);
        if (Finite(r.Arg1) && Finite(r.Arg2)) MarkFinite(r);
        return;
      case Inline::Heav:  // x >= 0 ? 1 : 0
        w_.Put(Op::XorEaxEax);
        w_.MovImm(RDX, kOneBits);
        w_.Movsd(0, A(r));
        w_.Put(Op::XorpsXmm1Xmm1);
        w_.Put(Op::UcomisdXmm0Xmm1);
        w_.Put(Op::CmovaeRaxRdx);
        w_.Store(Res(r), RAX);
        return;
      case Inline::Sign:  // x < 0 ? -1 : x > 0 ? 1 : 0
        w_.Put(Op::XorEaxEax);
        w_.MovImm(RDX, kOneBits);
        w_.MovImm(RCX, kMinusOneBits);
        w_.Movsd(0, A(r));
        w_.Put(Op::XorpsXmm1Xmm1);
        w_.Put(Op::UcomisdXmm0Xmm1);
        w_.Put(Op::CmovaRaxRdx);
        w_.Put(Op::UcomisdXmm1Xmm0);
        w_.Put(Op::CmovaRaxRcx);
        w_.Store(Res(r), RAX);
        MarkFinite(r);
        return;
      case Inline::Zero:  // x == 0 ? 0 : 1; NaN is unequal
        w_.MovImm(RAX, kOneBits);
        w_.Put(Op::MovRcxRax);
        w_.Put(Op::XorEdxEdx);
        w_.Movsd(0, A(r));
        w_.Put(Op::XorpsXmm1Xmm1);
        w_.Put(Op::UcomisdXmm0Xmm1);
        w_.Put(Op::CmoveRaxRdx);
        w_.Put(Op::CmovpRaxRcx);
        w_.Store(Res(r), RAX);
        MarkFinite(r);
        return;
      case Inline::None:
        w_.MovImm(RDI, reinterpret_cast<uint64_t>(&r));
        w_.MovImm(RAX, reinterpret_cast<uint64_t>(p10::StepRoutineOf(r.Routine)));
        w_.Put(Op::CallRax);
        w_.Put(Op::TestEaxEax);  // the step's error
        failJumps_.push_back(w_.Jump(kNotZero));
        loaded_[0] = loaded_[1] = false;
        return;
    }
  }

  Writer w_;
  const NameTable<ValueSlot*>* variables_;
  std::vector<SlotInfo> slots_;  // open addressing, a power of two long
  size_t mask_ = 0;
  std::vector<bool> finite_;  // by record index
  size_t index_ = 0;          // the record being emitted
  bool hasCalls_ = false;
  size_t frameFrom_ = 0;
  uintptr_t base_[2] = {0, 0};
  int bases_ = 0;
  bool loaded_[2] = {false, false};
  std::vector<Exit> exits_;
  NativeProgram::Cell* cell_;
  std::vector<size_t> failJumps_;  // jumps to the way out after an error
};

// One CIE and one FDE in .eh_frame form, then the zero terminator: the
// return address at CFA - 8, CFA = rsp + 8 at entry and rsp + 16 from
// frameFrom on.
size_t WriteUnwindInfo(unsigned char* out, const void* code, size_t codeSize, size_t frameFrom) {
  unsigned char* p = out;
  auto u8 = [&](unsigned v) { *p++ = static_cast<unsigned char>(v); };
  auto u32 = [&](uint32_t v) { std::memcpy(p, &v, 4), p += 4; };
  auto u64 = [&](uint64_t v) { std::memcpy(p, &v, 8), p += 8; };
  auto pad = [&](unsigned char* start) {
    while ((p - start) % 8 != 0) u8(0);  // DW_CFA_nop
    const uint32_t length = uint32_t(p - start - 4);
    std::memcpy(start, &length, 4);
  };

  unsigned char* cie = p;
  u32(0);  // length, set by pad
  u32(0);  // CIE id
  u8(1);   // version
  u8('z'), u8('R'), u8(0);
  u8(1);                   // code alignment
  u8(0x78);                // data alignment -8
  u8(16);                  // return address: DWARF register 16
  u8(1);                   // augmentation data length
  u8(0x00);                // pointers: absolute, 8 bytes
  u8(0x0c), u8(7), u8(8);  // DW_CFA_def_cfa rsp, 8
  u8(0x90), u8(1);         // DW_CFA_offset r16, CFA - 8
  pad(cie);

  unsigned char* fde = p;
  u32(0);
  u32(uint32_t(p - cie));  // back to the CIE
  u64(reinterpret_cast<uint64_t>(code));
  u64(codeSize);
  u8(0);                               // augmentation data length
  u8(0x04), u32(uint32_t(frameFrom));  // DW_CFA_advance_loc4
  u8(0x0e), u8(16);                    // DW_CFA_def_cfa_offset 16
  pad(fde);

  u32(0);
  return size_t(p - out);
}

// Executable memory. Each program gets a memory file of its own: the code is
// written into it through its descriptor (pwrite), the file is sealed
// against every later write, mapped read+execute, and the descriptor closed
// before the code first runs. So no page of code is ever writable in this
// process, and no descriptor is left through which anyone could change
// running code. The cost (a few system calls, and an unmap when the program
// goes) is paid only by lists evaluated often enough to be translated.
class CodeBlock {
 public:
  // An address range for n bytes of code, not yet usable; nullptr when the
  // system refuses. mapped is its size.
  static void* Reserve(size_t n, size_t& mapped) {
    if (refused_.load(std::memory_order_relaxed)) return nullptr;
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    mapped = (n + page - 1) / page * page;
    void* base = mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
  }

  // Puts the bytes into the reserved range as code; false (and the range
  // gone) when the system refuses.
  static bool Fill(void* base, size_t mapped, const void* bytes, size_t n) {
    const int fd =
        int(syscall(SYS_memfd_create, "kv-native-code", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    bool done = false;
    if (fd < 0) {
      // A policy against memory files does not change: stop asking.
      if (errno == EPERM || errno == EACCES || errno == ENOSYS) refused_ = true;
    } else {
      if (ftruncate(fd, off_t(mapped)) == 0 && WriteAll(fd, bytes, n)) {
        // Sealing needs a kernel from 3.17 on; without it the closed
        // descriptor is the protection.
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        done = mmap(base, mapped, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_FIXED, fd, 0) == base;
        // A policy against executable memory does not change either.
        if (!done && (errno == EPERM || errno == EACCES)) refused_ = true;
      }
      close(fd);
    }
    if (!done) Unmap(base, mapped);
    return done;
  }

  static void Unmap(void* base, size_t mapped) { munmap(base, mapped); }

 private:
  static bool WriteAll(int fd, const void* data, size_t n) {
    const auto* bytes = static_cast<const char*>(data);
    off_t offset = 0;
    while (n > 0) {
      const ssize_t done = pwrite(fd, bytes, n, offset);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) return false;
      bytes += done, offset += done, n -= size_t(done);
    }
    return true;
  }

  static inline std::atomic<bool> refused_{false};
};

// Scratch room for the emitter, kept per thread.
uint8_t* Scratch(size_t bytes) {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  thread_local size_t capacity = 0;
  if (capacity < bytes) {
    buffer.reset(new uint8_t[bytes]);
    capacity = bytes;
  }
  return buffer.get();
}

}  // namespace

NativeProgram::NativeProgram(void* block, size_t size, unsigned char* unwindInfo,
                             std::unique_ptr<Cell> cell)
    : block_(block),
      size_(size),
      unwindInfo_(unwindInfo),
      entry_(reinterpret_cast<long double (*)()>(block)),
      cell_(std::move(cell)) {
  __register_frame(unwindInfo_);
}

NativeProgram::~NativeProgram() {
  __deregister_frame(unwindInfo_);
  CodeBlock::Unmap(block_, size_);
}

// A child made by fork keeps to the interpreter: it is a helper that soon
// execs or exits, and a fork of a threaded process is no place to set up
// new code mappings.
bool gForked = false;

bool NativeProgram::Available() {
  static const bool watching = pthread_atfork(nullptr, nullptr, [] { gForked = true; }) == 0;
  return watching && !gForked && !DisabledByEnvironment();
}

std::unique_ptr<NativeProgram> NativeProgram::Translate(const OperationRecord* head,
                                                        const NameTable<ValueSlot*>* variables,
                                                        Check check) {
  if (!head || gForked || (check == kCheckEnvironment && !Available())) return nullptr;
  // Short of memory the interpreter still runs the list.
  try {
    return TranslateList(head, variables);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<NativeProgram> NativeProgram::TranslateList(
    const OperationRecord* head, const NameTable<ValueSlot*>* variables) {
  size_t count = 0;
  for (const OperationRecord* r = head; r; r = r->Next) ++count;
  const size_t room = kFixedBytes + count * kBytesPerRecord;
  auto cell = std::make_unique<Cell>();
  // Code and unwind information are assembled aside, then mapped at once;
  // the code is position independent (jumps are relative, addresses
  // absolute). The unwind information names the code's final address, so
  // the place is reserved first and the bytes written into it after.
  uint8_t* image = Scratch(room + 16 + kUnwindBytes);
  Emitter emitter(image, room, variables, cell.get());
  if (!emitter.Emit(head)) return nullptr;
  const size_t codeSize = emitter.Size();
  const size_t unwindOffset = (codeSize + 15) / 16 * 16;
  std::memset(image + codeSize, 0xCC, unwindOffset - codeSize);
  size_t mapped = 0;
  void* block = CodeBlock::Reserve(unwindOffset + kUnwindBytes, mapped);
  if (!block) return nullptr;
  const size_t unwindSize =
      WriteUnwindInfo(image + unwindOffset, block, codeSize, emitter.FrameFrom());
  if (!CodeBlock::Fill(block, mapped, image, unwindOffset + unwindSize)) return nullptr;
  auto* unwind = static_cast<unsigned char*>(block) + unwindOffset;
  NativeProgram* program = new (std::nothrow) NativeProgram(block, mapped, unwind, std::move(cell));
  if (!program) CodeBlock::Unmap(block, mapped);
  return std::unique_ptr<NativeProgram>(program);
}

#endif
