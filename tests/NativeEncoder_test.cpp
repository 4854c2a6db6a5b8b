// The native encoder, read back by the system's disassembler: every
// instruction form the back end writes, with the registers and operands it
// uses, must decode to exactly the instruction meant, using all its bytes.
#include "NativeEncoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using namespace x86;

// The objdump on the PATH, or empty.
std::string FindObjdump() {
  // PATH is split on colons and empty parts are skipped rather than taken as the current folder;
  // the first executable objdump found wins.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/objdump").c_str(), X_OK) == 0) return dir + "/objdump";
  return {};
}

struct Decoded {
  std::string bytes;  // as objdump prints them: "48 83 ec 08"
  std::string text;   // blanks collapsed: "sub rsp,0x8"
};

// Turns each run of blanks and tabs into one blank and drops leading and trailing blanks, so
// objdump's column padding does not affect comparisons.
std::string Collapse(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Every instruction objdump reads from the bytes, in Intel syntax.
std::vector<Decoded> Disassemble(const std::string& objdump, const std::string& folder,
                                 const std::vector<uint8_t>& code) {
  // objdump reads raw code only from a file, so the bytes are written to one first.
  const std::string file = folder + "/code.bin";
  WriteFile(file, std::string(code.begin(), code.end()));
  std::vector<Decoded> out;
  // -b binary with -m i386:x86-64 treats the file as bare 64-bit code starting at address 0, and
  // -M intel selects Intel syntax. --insn-width=16 keeps every byte of an instruction on one line,
  // so none spill onto a second line that would count as another instruction.
  FILE* pipe = popen(
      (objdump + " -D -b binary -m i386:x86-64 -M intel --insn-width=16 " + file).c_str(), "r");
  // If objdump cannot be started the list is empty, which the test's size check then reports.
  if (!pipe) return out;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    // "   0:\t48 83 ec 08          \tsub    rsp,0x8"
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const size_t colon = s.find(":\t");
    // Keeps only lines made of a hex address followed by ":\t"; section headers and labels are
    // skipped.
    if (colon == std::string::npos || s.find_first_not_of(" 0123456789abcdef") != colon) continue;
    // Bytes run up to the next tab; without one, the rest of the line is taken as bytes and the
    // text is left empty.
    const size_t tab = s.find('\t', colon + 2);
    out.push_back({Collapse(s.substr(
                       colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2)),
                   tab == std::string::npos ? "" : Collapse(s.substr(tab + 1))});
  }
  pclose(pipe);
  return out;
}

// Prints bytes as objdump does, two lowercase hex digits separated by single blanks, so the two
// strings compare directly. buf holds a blank, two digits and the terminator.
std::string Hex(const std::vector<uint8_t>& code) {
  std::string s;
  char buf[4];
  for (uint8_t b : code) {
    std::snprintf(buf, sizeof buf, s.empty() ? "%02x" : " %02x", b);
    s += buf;
  }
  return s;
}

struct Form {
  std::function<void(Writer&)> write;
  const char* expected;  // objdump's Intel text, blanks collapsed
};

std::vector<Form> AllForms() {
  const char* fixed[] = {
      "sub rsp,0x8",
      "add rsp,0x8",
      "ret",
      "call rax",
      "test eax,eax",
      "mov DWORD PTR [rcx],eax",
      "mov rsi,rax",
      "mov rcx,rax",
      "xor eax,eax",
      "xor edx,edx",
      "add edx,edx",
      "add rdx,rdx",
      "cmp edx,0xffe00000",
      "btc rax,0x3f",
      "btr rax,0x3f",
      "cmovb rax,rdx",
      "cmovbe rax,rdx",
      "cmovae rax,rdx",
      "cmova rax,rdx",
      "cmova rax,rcx",
      "cmove rax,rdx",
      "cmovp rax,rcx",
      "xorps xmm1,xmm1",
      "ucomisd xmm0,xmm1",
      "ucomisd xmm1,xmm0",
      "fldz",
      "fld st(0)",
      "fmul st,st(0)",
      "fmulp st(1),st",
      "cmp DWORD PTR [rcx+0x4],0x0",
      "mov edi,eax",
  };
  // Fails to compile if kFixedForms and these texts differ in count; text i must describe Op(i),
  // so both lists must keep the same order.
  static_assert(std::size(fixed) == std::size(kFixedForms));
  std::vector<Form> forms;
  for (size_t i = 0; i < std::size(fixed); ++i)
    forms.push_back({[i](Writer& w) { w.Put(Op(i)); }, fixed[i]});
  auto add = [&](std::function<void(Writer&)> write, const char* expected) {
    forms.push_back({std::move(write), expected});
  };
  // The base registers of the slots, the scratch ones, negative and large
  // displacements.
  add([](Writer& w) { w.MovImm(R8, 0x0123456789abcdefull); }, "movabs r8,0x123456789abcdef");
  add([](Writer& w) { w.MovImm(R9, 0xfedcba9876543210ull); }, "movabs r9,0xfedcba9876543210");
  add([](Writer& w) { w.MovImm(R10, 16); }, "movabs r10,0x10");
  add([](Writer& w) { w.MovImm(R11, 16); }, "movabs r11,0x10");
  add([](Writer& w) { w.MovImm(RDI, 16); }, "movabs rdi,0x10");
  add([](Writer& w) { w.MovImm(RAX, 16); }, "movabs rax,0x10");
  add([](Writer& w) { w.MovImm(RCX, 16); }, "movabs rcx,0x10");
  add([](Writer& w) { w.MovImm(RDX, 16); }, "movabs rdx,0x10");
  add([](Writer& w) { w.Load(RAX, {R8, 0x10}); }, "mov rax,QWORD PTR [r8+0x10]");
  // objdump prints +0x0 only when a zero displacement byte is actually encoded, so these rows pin
  // that form down.
  add([](Writer& w) { w.Load(RDX, {R11, 0}); }, "mov rdx,QWORD PTR [r11+0x0]");
  add([](Writer& w) { w.Load(RAX, {RDI, -8}); }, "mov rax,QWORD PTR [rdi-0x8]");
  // This displacement, like -0x7ffffff0 below, does not fit in a byte and needs the 32-bit form.
  add([](Writer& w) { w.Load32(RDX, {R9, 0x7ffffff4}); }, "mov edx,DWORD PTR [r9+0x7ffffff4]");
  add([](Writer& w) { w.Load32(RDX, {RDI, 4}); }, "mov edx,DWORD PTR [rdi+0x4]");
  add([](Writer& w) { w.Store({R10, -0x7ffffff0}, RAX); }, "mov QWORD PTR [r10-0x7ffffff0],rax");
  add([](Writer& w) { w.Store({RDI, 0}, RAX); }, "mov QWORD PTR [rdi+0x0],rax");
  add([](Writer& w) { w.Fpu(kFld[0], kFld[1], {R8, 8}); }, "fld QWORD PTR [r8+0x8]");
  add([](Writer& w) { w.Fpu(kFstp[0], kFstp[1], {RDI, 0}); }, "fstp QWORD PTR [rdi+0x0]");
  add([](Writer& w) { w.Fpu(kFadd[0], kFadd[1], {R9, -16}); }, "fadd QWORD PTR [r9-0x10]");
  add([](Writer& w) { w.Fpu(kFsub[0], kFsub[1], {R10, 0}); }, "fsub QWORD PTR [r10+0x0]");
  add([](Writer& w) { w.Fpu(kFmul[0], kFmul[1], {R11, 0}); }, "fmul QWORD PTR [r11+0x0]");
  add([](Writer& w) { w.Fpu(kFdiv[0], kFdiv[1], {R8, 24}); }, "fdiv QWORD PTR [r8+0x18]");
  add([](Writer& w) { w.Movsd(0, {R8, 8}); }, "movsd xmm0,QWORD PTR [r8+0x8]");
  add([](Writer& w) { w.Movsd(1, {R11, 0}); }, "movsd xmm1,QWORD PTR [r11+0x0]");
  add([](Writer& w) { w.Ucomisd(0, {R9, 8}); }, "ucomisd xmm0,QWORD PTR [r9+0x8]");
  add([](Writer& w) { w.Ucomisd(1, {R10, 0}); }, "ucomisd xmm1,QWORD PTR [r10+0x0]");
  // Jumps bound forward and back, as the error exits and the way out are.
  add([](Writer& w) { w.Bind(w.Jump(kZero), 0x40); }, "je 0x40");
  add([](Writer& w) { w.Bind(w.Jump(kNotZero), 0x1000); }, "jne 0x1000");
  add([](Writer& w) { w.Bind(w.Jump(kAboveOrEqual), 0); }, "jae 0x0");
  add([](Writer& w) { w.Bind(w.JumpAlways(), 0x25); }, "jmp 0x25");
  return forms;
}

// Each form is written alone into a fresh buffer and disassembled on its own. Exactly one
// instruction must come back, its bytes must equal everything written, and its text must match.
TEST(NativeEncoder, EveryFormReadsBackAsMeant) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the system's objdump reads this machine's code, not x86-64";
#endif
  const std::string objdump = FindObjdump();
  if (objdump.empty())
    GTEST_SKIP() << "objdump (binutils) is not installed: nothing to compare with";
  TempFolder dir;
  for (const Form& form : AllForms()) {
    SCOPED_TRACE(form.expected);
    uint8_t buffer[32];
    Writer w(buffer, sizeof buffer);
    form.write(w);
    // An overflow would mean the form needs more than 32 bytes and its bytes are incomplete.
    ASSERT_FALSE(w.Overflowed());
    const std::vector<uint8_t> code(buffer, buffer + w.Size());
    const std::vector<Decoded> decoded = Disassemble(objdump, dir.path(), code);
    ASSERT_EQ(decoded.size(), 1u) << Hex(code);
    EXPECT_EQ(decoded[0].bytes, Hex(code));
    EXPECT_EQ(decoded[0].text, form.expected) << Hex(code);
  }
}

// Past its room the writer writes nothing and says so.
TEST(NativeEncoder, WriterStopsAtItsRoom) {
  // The two bytes past the 10-byte room show whether anything is written beyond it.
  uint8_t buffer[12] = {};
  Writer w(buffer, 10);
  // A REX prefix, opcode and 8-byte immediate make 10 bytes, which fill the room exactly without
  // overflow.
  w.MovImm(R8, ~0ull);
  EXPECT_EQ(w.Size(), 10u);
  EXPECT_FALSE(w.Overflowed());
  // One more instruction does not fit: the writer flags overflow and leaves Size and the byte
  // after the room unchanged.
  w.Put(Op::Ret);
  EXPECT_TRUE(w.Overflowed());
  EXPECT_EQ(w.Size(), 10u);
  EXPECT_EQ(buffer[10], 0);
}

}  // namespace
