// Root passes every permission check, so tests of refused writes run under
// the identity of an ordinary user (nobody) while a guard lives.
#pragma once

#include <unistd.h>

class Unprivileged {
 public:
  Unprivileged() {
    if (geteuid() != 0) return;
    [[maybe_unused]] const int group = setegid(65534);
    switched_ = seteuid(65534) == 0;
  }
  ~Unprivileged() {
    if (!switched_) return;
    [[maybe_unused]] const int user = seteuid(0);
    [[maybe_unused]] const int group = setegid(0);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

  // False when permission checks cannot be made to apply.
  bool Effective() const { return geteuid() != 0; }

 private:
  bool switched_ = false;
};
