// The calculator's own variable array, kept in step with the engine's table.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kv_calc_Utils.h"

class TParser;

// In the order names were first added; no two names equal without regard to case.
using TVarArray = std::vector<TVar>;

// Index of the entry whose name equals name without regard to the case of
// a-z; when there is none, appends an entry (empty name, 0) for the caller to fill.
size_t FindOrAddVar(TVarArray& Vars, std::string_view name);

// Removes the entries whose names the engine no longer holds; keeps the order.
void PurgeVars(TVarArray& Vars, const TParser& parser);
