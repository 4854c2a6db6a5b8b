// Completion of a name while it is typed: the word before the caret and the
// functions, constants and variables it may grow into, each with what a
// list shows of it and what accepting it puts into the line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Catalog.h"
#include "MessageTable.h"
#include "UserVariables.h"

class TParser;

enum class TCompletionKind { Function, Constant, Variable };

struct TCompletionItem {
  TCompletionKind Kind = TCompletionKind::Function;
  std::string Name;         // as inserted: the engine's "SQRT", "PI", a constant's symbol, "Rate"
  std::string Text;         // the list's first column: a function's pattern "LOGN(a,b)", else Name
  std::string Description;  // a function's or constant's catalog caption; may be empty
  std::string Value;        // a constant's or variable's value in the number format
  std::string Insert;       // what replaces the typed word (a function: its name and "(")
};

// The word being typed: bytes [Start, End) of the line, End at the caret.
struct TCompletionWord {
  size_t Start = 0;
  size_t End = 0;
  bool operator==(const TCompletionWord&) const = default;
};

struct TCompletion {
  TCompletionWord Word;
  std::vector<TCompletionItem> Items;  // by name, letter case ignored; empty: nothing to offer
};

// Where the candidates come from: the engine in force (its function tables
// hold the extended names only while they are on; its variables), the
// variable array for the names as the user wrote them, and the number format.
struct TCompletionSources {
  const TParser* Parser = nullptr;
  const TVarArray* Vars = nullptr;
  char DecimalSeparator = '.';
  // A catalog item's caption as shown now (a language package may have
  // translated it); unset: the catalog's own caption.
  std::function<std::string(const TCatalogItem&)> Caption;
};

// The name being typed when the caret stands right behind it: letters,
// digits and "_" starting with a letter or "_". None inside or before a
// word, in a number ("1E5", "7DIV"), or in a "$" command line.
std::optional<TCompletionWord> CompletionWord(std::string_view text, size_t caret);

// The candidates whose names begin with the word, letter case ignored.
// Nothing when there is no word, when no name matches, or when the word is
// already a name in full.
TCompletion Complete(std::string_view text, size_t caret, const TCompletionSources& sources);

struct TCompletionResult {
  std::string Text;
  size_t Caret = 0;
};

// The line with the word replaced by the item's insert text, and where the
// caret goes: behind it, for a function inside its bracket. A bracket that
// already follows the word is used, not doubled.
TCompletionResult AcceptCompletion(std::string_view text, const TCompletionWord& word,
                                   const TCompletionItem& item);

// The list's accessible name, under the message key kCompletionListKey.
inline constexpr const char* kCompletionListKey = "CompletionList";
void SetCompletionMessages(TMessageTable& table);
