// The message table: texts the calculator builds into its output at run
// time, found by key (case-insensitive); a language package may replace them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct THashEntry {
  std::string Key;
  std::string Text;
};

class TMessageTable {
 public:
  // Changes the text of the entry with an equal key, or appends a new entry.
  void SetMessageText(std::string_view key, std::string_view text);
  // The text of the entry with an equal key; empty when there is none.
  std::string GetMessageText(std::string_view key) const;
  // Replaces the text of every entry whose key the list names (letter case
  // ignored, the first match wins, an empty text included). Keys the table
  // lacks are ignored: a language package never adds messages.
  void ReplaceTexts(const std::vector<std::pair<std::string, std::string>>& texts);

  // In the order the keys were first set; the package loader overwrites texts in place.
  const std::vector<THashEntry>& Entries() const { return entries_; }
  std::vector<THashEntry>& Entries() { return entries_; }

 private:
  THashEntry* Find(std::string_view key);
  std::vector<THashEntry> entries_;
};

// text with "%1" ... "%9" replaced by args in order; a number without an
// argument stays as it stands.
std::string FillArguments(std::string_view text, const std::vector<std::string>& args);

// The eight German defaults, set in this order while the window is created.
void SetDefaultMessages(TMessageTable& table);
