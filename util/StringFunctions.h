// Splitting of delimited strings, byte by byte.
//
// Strings are UTF-8 inside, so a separator outside ASCII (the history entry's
// "¤") is more than one byte: the string_view overloads take the separator as
// a byte sequence; the char overloads are the one-byte case.
#pragma once

#include <string>
#include <string_view>

// Number of fields of s: occurrences of sep + 1, or 0 when sep does not occur.
int FieldCount(std::string_view s, std::string_view sep);
int FieldCount(std::string_view s, char sep);

// Field number index (from 0) of s; empty for an index out of range and for
// every index when sep does not occur in s.
std::string ExtractField(std::string_view s, std::string_view sep, int index);
std::string ExtractField(std::string_view s, char sep, int index);
