// The Windows ANSI code page 1252 at the file edges.
//
// Strings are UTF-8 inside. Files (settings, export, package entries) are
// read as UTF-8 when they start with a byte-order mark and as cp1252
// otherwise; they are written in cp1252 when every character fits, else as
// UTF-8 with a byte-order mark, so nothing is lost.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Every byte is a character; the five bytes cp1252 leaves undefined
// (81, 8D, 8F, 90, 9D) become the control characters of the same number, so
// that the way back gives the same bytes.
std::string Cp1252ToUtf8(std::string_view bytes);

// Empty optional when the text is no valid UTF-8 or holds a character that
// cp1252 cannot write.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

// File content to text: UTF-8 after a byte-order mark (the mark dropped), cp1252 otherwise.
std::string DecodeFileText(std::string_view bytes);

// Text to file content: cp1252 when every character fits, else the text
// unchanged behind a UTF-8 byte-order mark.
std::string EncodeFileText(std::string_view text);

// The one case fold of the calculator and the profile files: the letters of
// cp1252 (A-Z, the accented Latin-1 letters, Š, Œ, Ž, Ÿ) to small ones, in
// UTF-8 text; every other character and every invalid byte stands for itself.
// The engine folds its names itself (ASCII).
//
// Equal without regard to letter case.
bool SameText(std::string_view a, std::string_view b);
// The folded text: equal for two texts exactly when SameText is true.
std::string FoldText(std::string_view s);
// Writes the folded unit at s[i] (a character of one or two bytes) to out and
// returns its length, 1 or 2; the fold keeps every length. For callers that
// fold without allocating (hashing).
size_t FoldCaseUnit(std::string_view s, size_t i, unsigned char out[2]);
