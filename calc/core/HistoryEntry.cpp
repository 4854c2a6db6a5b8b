/*
 * Joins an expression and a result around EntrySeparator into one entry string, and splits an
 * entry back into those two fields.
 */
#include "HistoryEntry.h"

#include "StringFunctions.h"

std::string MakeEntry(std::string_view expression, std::string_view result) {
  std::string entry;
  // The exact final length is reserved, so the three appends below allocate at most once.
  entry.reserve(expression.size() + EntrySeparator.size() + result.size());
  entry += expression;
  entry += EntrySeparator;
  entry += result;
  return entry;
}

std::string EntryExpression(std::string_view entry) {
  return ExtractField(entry, EntrySeparator, 0);
}

std::string EntryResult(std::string_view entry) {
  return ExtractField(entry, EntrySeparator, 1);
}
