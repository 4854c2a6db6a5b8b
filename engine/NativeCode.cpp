// The native back end for x86-64; elsewhere (or without the assembler
// headers) Translate gives nothing and the routines run as they are.
//
// Frame: "sub rsp, 8" keeps calls aligned and is the only prologue; the
// registered unwind information describes it, so an exception raised by a
// called routine or an error helper unwinds through the code into Value().
//
// Registers: r8 and r9 hold base addresses of the slots (reloaded after each
// call), r10, r11 and rdi address outlying slots, rax keeps a result slot's
// old value until its new one has been checked, rcx and rdx are scratch.
// The x87 stack is empty between records, as every call expects.
#include "NativeCode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && __has_include(<xbyak/xbyak.h>)
#define KV_NATIVE_CODE 1
#include <sys/mman.h>
#include <unistd.h>
#include <xbyak/xbyak.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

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
std::unique_ptr<NativeProgram> NativeProgram::Translate(const OperationRecord*) {
  return nullptr;
}

#else

namespace {

// Error exits of the inline code. They run at the failing record, so the
// exception unwinds through the code exactly like one from a routine.

// The record stored a double that is not finite: the slot gets its old value
// back; NaN came from an invalid operation, infinity from an overflow.
[[noreturn]] void RaiseNotFinite(ValueSlot* slot, uint64_t oldBits) {
  const double stored = *slot;
  std::memcpy(slot, &oldBits, sizeof oldBits);
  if (std::isnan(stored)) throw EInvalidOp();
  throw EOverflow();
}

// The divisor is zero; nothing was stored.
[[noreturn]] void RaiseDivision(const ValueSlot* dividend) {
  if (*dividend == 0.0) throw EInvalidOp();
  throw EZeroDivide();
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

// Room per record, generous: the longest inline form with three outlying
// slots and its error exit stays well below it.
constexpr size_t kBytesPerRecord = 256;
constexpr size_t kFixedBytes = 256;
constexpr size_t kUnwindBytes = 128;

class Emitter : public Xbyak::CodeGenerator {
 public:
  Emitter(void* buffer, size_t size) : CodeGenerator(size, buffer) {}

  // Emits the whole program; returns the size of the prologue.
  size_t Emit(const OperationRecord* head) {
    ChooseBases(head);
    sub(rsp, 8);
    const size_t prologue = getSize();
    const OperationRecord* last = head;
    for (const OperationRecord* r = head; r; r = r->Next) Record(*r), last = r;
    fld(qword[Slot(last->Result, rdi)]);  // the value, widened, returned in st0
    add(rsp, 8);
    ret();
    for (Exit& e : exits_) {
      L(e.label);
      mov(rdi, reinterpret_cast<uint64_t>(e.slot));
      if (e.notFinite) mov(rsi, rax);
      mov(rax, e.notFinite ? reinterpret_cast<uint64_t>(&RaiseNotFinite)
                           : reinterpret_cast<uint64_t>(&RaiseDivision));
      call(rax);
      int3();
    }
    return prologue;
  }

 private:
  struct Exit {
    Xbyak::Label label;
    const ValueSlot* slot;  // the result slot, or the dividend
    bool notFinite;
  };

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
        if (bases_ == 0 || (!Near(base_[0], p) && bases_ == 1)) base_[bases_++] = p;
        if (bases_ == 2) return;
      }
  }

  // The address of a slot (plus offset); an outlying one is loaded into reg.
  Xbyak::RegExp Slot(const ValueSlot* s, const Xbyak::Reg64& reg, int offset = 0) {
    const auto p = reinterpret_cast<uintptr_t>(s) + uintptr_t(offset);
    const Xbyak::Reg64* baseRegs[2] = {&r8, &r9};
    for (int i = 0; i < bases_; ++i)
      if (Near(base_[i], p)) {
        if (!loaded_[i]) {
          mov(*baseRegs[i], base_[i]);
          loaded_[i] = true;
        }
        return Xbyak::RegExp(*baseRegs[i]) + int32_t(int64_t(p - base_[i]));
      }
    mov(reg, p);
    return Xbyak::RegExp(reg);
  }

  Xbyak::Address A(const OperationRecord& r) { return qword[Slot(r.Arg1, r10)]; }
  Xbyak::Address B(const OperationRecord& r) { return qword[Slot(r.Arg2, r11)]; }
  Xbyak::Address Res(const OperationRecord& r) { return qword[Slot(r.Result, rdi)]; }

  // Before an x87 result is stored: keep the slot's old value.
  void KeepOld(const OperationRecord& r) { mov(rax, Res(r)); }

  // Rounds st0 into the result slot once and pops it; a stored infinity or
  // NaN (all exponent bits set) leaves through the not-finite exit.
  void StoreChecked(const OperationRecord& r) {
    fstp(Res(r));
    mov(edx, dword[Slot(r.Result, rdi, 4)]);
    and_(edx, 0x7FF00000);
    cmp(edx, 0x7FF00000);
    exits_.push_back({Xbyak::Label(), r.Result, true});
    je(exits_.back().label, T_NEAR);
  }

  void Record(const OperationRecord& r) {
    switch (Routines().Of(r.Routine)) {
      case Inline::Nothing:
        return;
      case Inline::Add:
      case Inline::Subtract:
      case Inline::Multiply:
      case Inline::Divide: {
        const Inline op = Routines().Of(r.Routine);
        if (op == Inline::Divide) {
          // b = 0 (either sign) fails before anything is stored.
          mov(rdx, B(r));
          add(rdx, rdx);
          exits_.push_back({Xbyak::Label(), r.Arg1, false});
          jz(exits_.back().label, T_NEAR);
        }
        KeepOld(r);
        fld(A(r));
        if (op == Inline::Add) fadd(B(r));
        if (op == Inline::Subtract) fsub(B(r));
        if (op == Inline::Multiply) fmul(B(r));
        if (op == Inline::Divide) fdiv(B(r));
        StoreChecked(r);
        return;
      }
      case Inline::Square:
      case Inline::Cube:
      case Inline::Fourth: {
        const Inline op = Routines().Of(r.Routine);
        KeepOld(r);
        fld(A(r));
        if (op == Inline::Cube) fld(st0);
        fmul(st0, st0);
        if (op == Inline::Cube) fmulp();  // (a * a) * a
        if (op == Inline::Fourth) fmul(st0, st0);
        StoreChecked(r);
        return;
      }
      // Bit operations on the double: exactly what the routines store.
      case Inline::Negate:
        mov(rax, A(r));
        btc(rax, 63);
        mov(Res(r), rax);
        return;
      case Inline::Abs:
        mov(rax, A(r));
        btr(rax, 63);
        mov(Res(r), rax);
        return;
      // a >= b ? a : b; false for NaN, which then gives b.
      case Inline::Max:
        mov(rax, A(r));
        mov(rdx, B(r));
        movsd(xmm0, A(r));
        ucomisd(xmm0, B(r));
        cmovb(rax, rdx);  // below or unordered
        mov(Res(r), rax);
        return;
      // a < b ? a : b, i.e. b > a takes a.
      case Inline::Min:
        mov(rax, A(r));
        mov(rdx, B(r));
        movsd(xmm1, B(r));
        ucomisd(xmm1, A(r));
        cmovbe(rax, rdx);  // not above (also unordered) takes b
        mov(Res(r), rax);
        return;
      case Inline::Heav:  // x >= 0 ? 1 : 0
        xor_(eax, eax);
        mov(rdx, kOneBits);
        movsd(xmm0, A(r));
        xorps(xmm1, xmm1);
        ucomisd(xmm0, xmm1);
        cmovae(rax, rdx);
        mov(Res(r), rax);
        return;
      case Inline::Sign:  // x < 0 ? -1 : x > 0 ? 1 : 0
        xor_(eax, eax);
        mov(rdx, kOneBits);
        mov(rcx, kMinusOneBits);
        movsd(xmm0, A(r));
        xorps(xmm1, xmm1);
        ucomisd(xmm0, xmm1);
        cmova(rax, rdx);
        ucomisd(xmm1, xmm0);
        cmova(rax, rcx);
        mov(Res(r), rax);
        return;
      case Inline::Zero:  // x == 0 ? 0 : 1; NaN is unequal
        mov(rax, kOneBits);
        mov(rcx, rax);
        xor_(edx, edx);
        movsd(xmm0, A(r));
        xorps(xmm1, xmm1);
        ucomisd(xmm0, xmm1);
        cmove(rax, rdx);
        cmovp(rax, rcx);
        mov(Res(r), rax);
        return;
      case Inline::None:
        mov(rdi, reinterpret_cast<uint64_t>(&r));
        mov(rax, reinterpret_cast<uint64_t>(r.Routine));
        call(rax);
        loaded_[0] = loaded_[1] = false;
        return;
    }
  }

  uintptr_t base_[2] = {0, 0};
  int bases_ = 0;
  bool loaded_[2] = {false, false};
  std::deque<Exit> exits_;  // labels must not move
};

// One CIE and one FDE in .eh_frame form, then the zero terminator: the
// return address at CFA - 8, CFA = rsp + 8 at entry and rsp + 16 after the
// prologue of the given size.
size_t WriteUnwindInfo(unsigned char* out, const void* code, size_t codeSize, size_t prologue) {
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
  u8(0);                          // augmentation data length
  u8(0x40 | unsigned(prologue));  // DW_CFA_advance_loc
  u8(0x0e), u8(16);               // DW_CFA_def_cfa_offset 16
  pad(fde);

  u32(0);
  return size_t(p - out);
}

// Executable memory without a system call per page fault: chunks are mapped
// writable and populated at once, each program takes whole pages of the
// current chunk and turns just them read+execute (one mprotect). Pages are
// never made writable again; a chunk is unmapped when it is used up and its
// last program is gone.
class CodeArena {
 public:
  struct Chunk {
    char* base;
    size_t size;
    size_t used = 0;
    size_t live = 0;
  };

  static CodeArena& Instance() {
    static CodeArena* arena = new CodeArena;  // outlives every static parser
    return *arena;
  }

  // Writable pages for bytes, or nullptr.
  char* Allocate(size_t bytes, Chunk*& chunk) {
    const size_t size = Pages(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || current_->size - current_->used < size) {
      const size_t chunkSize = std::max(size, kChunkBytes);
      void* base = mmap(nullptr, chunkSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (base == MAP_FAILED) return nullptr;
      Chunk* old = current_;
      current_ = new Chunk{static_cast<char*>(base), chunkSize};
      if (old && old->live == 0) Unmap(old);
    }
    chunk = current_;
    char* p = current_->base + current_->used;
    current_->used += size;
    ++current_->live;
    return p;
  }

  // From writable to read+execute; false when the system refuses.
  static bool Seal(char* p, size_t bytes) {
    return mprotect(p, Pages(bytes), PROT_READ | PROT_EXEC) == 0;
  }

  void Release(Chunk* chunk) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--chunk->live == 0 && chunk != current_) Unmap(chunk);
  }

 private:
  static constexpr size_t kChunkBytes = 256 * 1024;
  static size_t Pages(size_t bytes) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
  }
  static void Unmap(Chunk* chunk) {
    munmap(chunk->base, chunk->size);
    delete chunk;
  }
  std::mutex mutex_;
  Chunk* current_ = nullptr;
};

// Scratch room for the emitter, kept per thread: fresh pages would fault.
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

NativeProgram::NativeProgram(void* block, void* chunk, unsigned char* unwindInfo)
    : chunk_(chunk), unwindInfo_(unwindInfo), entry_(reinterpret_cast<long double (*)()>(block)) {
  __register_frame(unwindInfo_);
}

NativeProgram::~NativeProgram() {
  __deregister_frame(unwindInfo_);
  CodeArena::Instance().Release(static_cast<CodeArena::Chunk*>(chunk_));
}

bool NativeProgram::Available() {
  return !DisabledByEnvironment();
}

std::unique_ptr<NativeProgram> NativeProgram::Translate(const OperationRecord* head) {
  if (!head || !Available()) return nullptr;
  size_t count = 0;
  for (const OperationRecord* r = head; r; r = r->Next) ++count;
  const size_t room = kFixedBytes + count * kBytesPerRecord;
  uint8_t* scratch = Scratch(room);
  size_t codeSize = 0, prologue = 0;
  try {
    // The code is position independent (jumps are relative, addresses
    // absolute), so it is assembled aside and copied into place.
    Emitter emitter(scratch, room);
    prologue = emitter.Emit(head);
    emitter.ready();
    codeSize = emitter.getSize();
  } catch (const Xbyak::Error&) {
    return nullptr;
  }
  const size_t unwindOffset = (codeSize + 15) / 16 * 16;
  CodeArena::Chunk* chunk = nullptr;
  char* block = CodeArena::Instance().Allocate(unwindOffset + kUnwindBytes, chunk);
  if (!block) return nullptr;
  std::memcpy(block, scratch, codeSize);
  auto* unwind = reinterpret_cast<unsigned char*>(block) + unwindOffset;
  WriteUnwindInfo(unwind, block, codeSize, prologue);
  // Writable until here, executable from now on, never both.
  if (!CodeArena::Seal(block, unwindOffset + kUnwindBytes)) {
    CodeArena::Instance().Release(chunk);
    return nullptr;
  }
  return std::unique_ptr<NativeProgram>(new NativeProgram(block, chunk, unwind));
}

#endif
