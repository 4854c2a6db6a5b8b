// Error classes of the engine: its own family, beside the arithmetic errors
// it raises.
#pragma once

#include "Exceptions.h"

// The engine's own family. The seven subclasses stand side by side, so a
// handler that distinguishes them tests each one before EMathParserError.
class EMathParserError : public Exception {
  using Exception::Exception;
};
#define KV_PARSER_ERROR(Name)                 \
  class Name : public EMathParserError {      \
   public:                                    \
    using EMathParserError::EMathParserError; \
  };
KV_PARSER_ERROR(ESyntaxError)
KV_PARSER_ERROR(EExpressionHasBlanks)
KV_PARSER_ERROR(EExpressionTooComplex)
KV_PARSER_ERROR(ETooManyNestings)
KV_PARSER_ERROR(EMissMatchingBracket)
KV_PARSER_ERROR(EBadName)
KV_PARSER_ERROR(EParserInternalError)
#undef KV_PARSER_ERROR
