// The base of every error the program raises itself, and the arithmetic
// errors; a header of its own so that every part may raise and catch them
// without linking the engine.
//
// Every error carries its own message; callers tell them apart by class
// (dynamic_cast / catch order), and show Message() to the user.
#pragma once

#include <exception>
#include <string>

// The base of every error the program raises itself.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Floating-point errors; their texts are the platform's German ones.
class EMathError : public Exception {
  using Exception::Exception;
};
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Ungültige Gleitkommaoperation") {}
};
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Gleitkommadivision durch Null") {}
};
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Gleitkommaüberlauf") {}
};

// Integer errors (DIV and MOD by zero).
class EIntError : public Exception {
  using Exception::Exception;
};
class EDivByZero : public EIntError {
 public:
  EDivByZero() : EIntError("Division durch Null") {}
};
