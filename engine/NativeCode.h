// The native back end: translates a compiled operation list into x86-64
// machine code that does what running the routines in list order does, bit
// for bit, with the same errors at the same records. The code stops at the
// failing record and raises the error from there, or, run for a report,
// leaves it in a cell of its program.
//
// Plain arithmetic, negation, the small powers, MAX, MIN, ABS, HEAV, SIGN and
// ZERO are emitted inline; every other routine is called with its record.
// The code lives in memory that this process never maps writable, and no
// descriptor that could write it stays open once it is written.
// Wherever native code cannot be had (another CPU, KV_NO_JIT=1 in the
// environment, no executable memory) Translate returns nothing and the caller
// keeps running the routines itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "OperationList.h"

class NativeProgram {
 public:
  ~NativeProgram();
  NativeProgram(const NativeProgram&) = delete;
  NativeProgram& operator=(const NativeProgram&) = delete;

  // Runs every record once, in list order, and returns the last record's
  // result; an error leaves at its record with the routine's exception and
  // that record's result slot as it was.
  long double Run() const { return entry_(); }
  // The code itself: a function without arguments returning Run's value.
  long double (*Entry() const)() { return entry_; }
  // Runs as Run does, but an error leaves its class in ErrorCell and 0 as
  // the value instead of raising it.
  long double RunReporting() const {
    cell_->report = 1;
    const long double v = entry_();
    cell_->report = 0;
    return v;
  }
  const EvalError* ErrorCell() const { return &cell_->error; }
  // The error RunReporting left, and the cell cleared for the next run.
  EvalError TakeError() const {
    const EvalError e = cell_->error;
    cell_->error = kNoError;
    return e;
  }

  // Where the code leaves an error: raised from the code itself unless
  // report is set, then stored into error.
  struct Cell {
    EvalError error = kNoError;
    int32_t report = 0;
  };

  // The code for the list from head, or nullptr (see above). The records and
  // slots must outlive the program; the program never writes the list.
  // With the variable table, slots that are neither variables nor results
  // count as constants that never change, which lets stores that cannot
  // leave the double range go unchecked.
  // kAlreadyChecked skips the look at the environment, for a caller that
  // asked Available() when it compiled the list.
  enum Check { kCheckEnvironment, kAlreadyChecked };
  static std::unique_ptr<NativeProgram> Translate(const OperationRecord* head,
                                                  const NameTable<ValueSlot*>* variables = nullptr,
                                                  Check check = kCheckEnvironment);

  // Whether Translate may give code on this machine and in this environment.
  static bool Available();

 private:
  NativeProgram(void* block, size_t size, unsigned char* unwindInfo, std::unique_ptr<Cell> cell);
  static std::unique_ptr<NativeProgram> TranslateList(const OperationRecord* head,
                                                      const NameTable<ValueSlot*>* variables);

  // Unused where there is no native code.
  [[maybe_unused]] void* block_;
  [[maybe_unused]] size_t size_;
  [[maybe_unused]] unsigned char* unwindInfo_;
  long double (*entry_)();
  std::unique_ptr<Cell> cell_;  // read and written by the code; never moves
};
