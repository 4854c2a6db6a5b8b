// Rewrites a compiled expression as a fully bracketed muparser text, so that
// the peer computes exactly the tree our compiler built.
#pragma once

#include <string>

#include "Parser10.h"

// Throws std::runtime_error for an operation muparser has no equivalent of.
std::string PeerExpression(const TParser& parser);
