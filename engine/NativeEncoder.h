// The x86-64 instruction forms the native back end writes, encoded
// directly: a general assembler spent more time than the compiler itself on
// long expressions. Only what the back end needs is here: moves and x87
// arithmetic on [base + disp32], 64-bit immediates, relative jumps, and a
// fixed set of register-only instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace x86 {

// The register-only instructions, each always the same bytes.
enum class Op : uint8_t {
  SubRsp8,              // sub rsp, 8
  AddRsp8,              // add rsp, 8
  Ret,                  // ret
  CallRax,              // call rax
  TestEaxEax,           // test eax, eax
  StoreEaxAtRcx,        // mov [rcx], eax
  MovRsiRax,            // mov rsi, rax
  MovRcxRax,            // mov rcx, rax
  XorEaxEax,            // xor eax, eax
  XorEdxEdx,            // xor edx, edx
  AddEdxEdx,            // add edx, edx
  AddRdxRdx,            // add rdx, rdx
  CmpEdxExponentMask,   // cmp edx, 0xFFE00000: a double's exponent bits, shifted left once
  BtcRax63,             // btc rax, 63
  BtrRax63,             // btr rax, 63
  CmovbRaxRdx,          // cmovb rax, rdx
  CmovbeRaxRdx,         // cmovbe rax, rdx
  CmovaeRaxRdx,         // cmovae rax, rdx
  CmovaRaxRdx,          // cmova rax, rdx
  CmovaRaxRcx,          // cmova rax, rcx
  CmoveRaxRdx,          // cmove rax, rdx
  CmovpRaxRcx,          // cmovp rax, rcx
  XorpsXmm1Xmm1,        // xorps xmm1, xmm1
  UcomisdXmm0Xmm1,      // ucomisd xmm0, xmm1
  UcomisdXmm1Xmm0,      // ucomisd xmm1, xmm0
  Fldz,                 // fldz
  FldSt0,               // fld st0
  FmulSt0St0,           // fmul st0, st0
  FmulpSt1St0,          // fmulp st1, st0
  CmpReportAtRcx4Zero,  // cmp dword [rcx + 4], 0
  MovEdiEax,            // mov edi, eax
};

struct FixedForm {
  uint8_t bytes[6];
  uint8_t size;
};
// Indexed by Op.
inline constexpr FixedForm kFixedForms[] = {
    {{0x48, 0x83, 0xEC, 0x08}, 4},
    {{0x48, 0x83, 0xC4, 0x08}, 4},
    {{0xC3}, 1},
    {{0xFF, 0xD0}, 2},
    {{0x85, 0xC0}, 2},
    {{0x89, 0x01}, 2},
    {{0x48, 0x89, 0xC6}, 3},
    {{0x48, 0x89, 0xC1}, 3},
    {{0x31, 0xC0}, 2},
    {{0x31, 0xD2}, 2},
    {{0x01, 0xD2}, 2},
    {{0x48, 0x01, 0xD2}, 3},
    {{0x81, 0xFA, 0x00, 0x00, 0xE0, 0xFF}, 6},
    {{0x48, 0x0F, 0xBA, 0xF8, 63}, 5},
    {{0x48, 0x0F, 0xBA, 0xF0, 63}, 5},
    {{0x48, 0x0F, 0x42, 0xC2}, 4},
    {{0x48, 0x0F, 0x46, 0xC2}, 4},
    {{0x48, 0x0F, 0x43, 0xC2}, 4},
    {{0x48, 0x0F, 0x47, 0xC2}, 4},
    {{0x48, 0x0F, 0x47, 0xC1}, 4},
    {{0x48, 0x0F, 0x44, 0xC2}, 4},
    {{0x48, 0x0F, 0x4A, 0xC1}, 4},
    {{0x0F, 0x57, 0xC9}, 3},
    {{0x66, 0x0F, 0x2E, 0xC1}, 4},
    {{0x66, 0x0F, 0x2E, 0xC8}, 4},
    {{0xD9, 0xEE}, 2},
    {{0xD9, 0xC0}, 2},
    {{0xD8, 0xC8}, 2},
    {{0xDE, 0xC9}, 2},
    {{0x83, 0x79, 0x04, 0x00}, 4},
    {{0x89, 0xC7}, 2},
};
static_assert(std::size(kFixedForms) == static_cast<size_t>(Op::MovEdiEax) + 1, "one form per Op");

enum Reg : uint8_t {
  RAX = 0,
  RCX = 1,
  RDX = 2,
  RSI = 6,
  RDI = 7,
  R8 = 8,
  R9 = 9,
  R10 = 10,
  R11 = 11
};
enum Cond : uint8_t { kZero = 0x84, kNotZero = 0x85, kAboveOrEqual = 0x83 };

// A memory operand [base + disp32].
struct Mem {
  Reg base;
  int32_t disp;
};

// Appends machine code to a buffer of fixed room; past the room it writes
// nothing and remembers the overflow.
class Writer {
 public:
  Writer(uint8_t* buffer, size_t room) : start_(buffer), p_(buffer), end_(buffer + room) {}

  size_t Size() const { return size_t(p_ - start_); }
  bool Overflowed() const { return overflow_; }

  void Bytes(std::initializer_list<uint8_t> bytes) {
    if (size_t(end_ - p_) < bytes.size()) {
      overflow_ = true;
      return;
    }
    for (uint8_t b : bytes) *p_++ = b;
  }
  void Put(Op op) {
    const FixedForm& f = kFixedForms[static_cast<size_t>(op)];
    if (size_t(end_ - p_) < f.size) {
      overflow_ = true;
      return;
    }
    for (size_t i = 0; i < f.size; ++i) *p_++ = f.bytes[i];
  }
  void U32(uint32_t v) { Bytes({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void U64(uint64_t v) { U32(uint32_t(v)), U32(uint32_t(v >> 32)); }

  // prefix (0: none), REX.W, one or two opcode bytes, ModRM reg field, [base + disp32].
  void MemOp(uint8_t prefix, bool w, std::initializer_list<uint8_t> opcode, uint8_t reg, Mem m) {
    if (prefix) Bytes({prefix});
    const uint8_t rex = uint8_t((w ? 0x48 : 0) | (m.base >= 8 ? 0x41 : 0));
    if (rex) Bytes({rex});
    Bytes(opcode);
    Bytes({uint8_t(0x80 | (reg & 7) << 3 | (m.base & 7))});
    U32(uint32_t(m.disp));
  }

  void MovImm(Reg r, uint64_t imm) {  // mov r64, imm64
    Bytes({uint8_t(r >= 8 ? 0x49 : 0x48), uint8_t(0xB8 + (r & 7))});
    U64(imm);
  }
  void Load(Reg r, Mem m) { MemOp(0, true, {0x8B}, r, m); }     // mov r64, [m]
  void Load32(Reg r, Mem m) { MemOp(0, false, {0x8B}, r, m); }  // mov r32, [m]
  void Store(Mem m, Reg r) { MemOp(0, true, {0x89}, r, m); }    // mov [m], r64
  // x87 with a double in memory: opcode and the /digit of the operation.
  void Fpu(uint8_t opcode, uint8_t digit, Mem m) { MemOp(0, false, {opcode}, digit, m); }
  void Movsd(uint8_t xmm, Mem m) { MemOp(0xF2, false, {0x0F, 0x10}, xmm, m); }
  void Ucomisd(uint8_t xmm, Mem m) { MemOp(0x66, false, {0x0F, 0x2E}, xmm, m); }

  // jcc rel32 to a target bound later; returns the place of the offset.
  size_t Jump(Cond cc) {
    Bytes({0x0F, cc});
    const size_t at = Size();
    U32(0);
    return at;
  }
  // jmp rel32 to a target bound later; returns the place of the offset.
  size_t JumpAlways() {
    Bytes({0xE9});
    const size_t at = Size();
    U32(0);
    return at;
  }
  void Bind(size_t at, size_t target) {
    if (overflow_) return;
    const uint32_t rel = uint32_t(int32_t(target) - int32_t(at + 4));
    std::memcpy(start_ + at, &rel, 4);
  }

 private:
  uint8_t* start_;
  uint8_t* p_;
  uint8_t* end_;
  bool overflow_ = false;
};

// x87 opcodes and /digits for a double operand in memory.
constexpr uint8_t kFld[2] = {0xDD, 0}, kFstp[2] = {0xDD, 3}, kFadd[2] = {0xDC, 0},
                  kFmul[2] = {0xDC, 1}, kFsub[2] = {0xDC, 4}, kFdiv[2] = {0xDC, 6};

}  // namespace x86
