/*
 * Copies the built-in window texts into a message table and looks a text up by key. The table's
 * entry wins; without one, the built-in default is used. Written "\n" pairs then become line
 * breaks and the arguments are filled in.
 */
#include "WindowTexts.h"

#include <algorithm>

#include "ImportFile.h"

void SetWindowTexts(TMessageTable& table) {
  for (const auto& [key, text] : WindowTexts) table.SetMessageText(key, text);
}

std::string WindowText(const TMessageTable& table, std::string_view key,
                       const std::vector<std::string>& args) {
  std::string text;
  const auto held = std::find_if(table.Entries().begin(), table.Entries().end(),
                                 [&](const THashEntry& e) { return e.Key == key; });
  if (held != table.Entries().end()) {
    text = held->Text;
  } else {
    // Both default lists are searched to the end, so a key found in both takes its text from
    // ImportMessages.
    for (const auto& [k, german] : WindowTexts)
      if (k == key) text = german;
    for (const auto& [k, german] : ImportMessages)
      if (k == key) text = german;
  }
  // A translation file's value is one line: "\n" in it breaks the line.
  std::string broken;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a backslash followed by n is replaced; a lone backslash, even one at the very end, is
    // kept as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      broken += '\n';
      ++i;
    } else {
      broken += text[i];
    }
  }
  return FillArguments(broken, args);
}
