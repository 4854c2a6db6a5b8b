/*
 * Finds a variable by name, ignoring case, or appends an empty entry for it, and drops the entries
 * whose names the parser no longer holds, keeping the order of the rest.
 */
#include "UserVariables.h"

#include <algorithm>

#include "Parser10.h"

size_t FindOrAddVar(TVarArray& Vars, std::string_view name) {
  for (size_t i = 0; i < Vars.size(); ++i)
    if (CompareText(Vars[i].VarName, name) == 0) return i;
  Vars.push_back(TVar{});
  return Vars.size() - 1;
}

void PurgeVars(TVarArray& Vars, const TParser& parser) {
  std::erase_if(Vars, [&](const TVar& v) { return !parser.HasVariable(v.VarName); });
}
