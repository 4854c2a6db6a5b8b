// The user variable record.
#pragma once

#include <string>

struct TVar {
  std::string VarName;       // as the user last wrote it
  long double VarValue = 0;  // 80-bit; the engine keeps a double copy
};
