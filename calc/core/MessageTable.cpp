/*
 * The table keeps its entries in a vector and searches it linearly, comparing keys with SameText.
 * Setting a key that is already there overwrites its text in place, so the entries keep the order
 * their keys were first set. FillArguments is separate from the table: it fills the "%1".."%9"
 * placeholders of a text it is given.
 */
#include "MessageTable.h"

#include "Cp1252.h"

// The first entry that matches wins, so SetMessageText updates that entry and never appends a
// second one for the same key.
THashEntry* TMessageTable::Find(std::string_view key) {
  for (auto& entry : entries_)
    if (SameText(entry.Key, key)) return &entry;
  return nullptr;
}

void TMessageTable::SetMessageText(std::string_view key, std::string_view text) {
  if (THashEntry* entry = Find(key))
    entry->Text = text;
  else
    entries_.push_back({std::string(key), std::string(text)});
}

std::string TMessageTable::GetMessageText(std::string_view key) const {
  for (const auto& entry : entries_)
    if (SameText(entry.Key, key)) return entry.Text;
  return {};
}

// For each entry, the first matching pair in texts wins (break). A pair that matches no entry is
// never used, so the table never grows here.
void TMessageTable::ReplaceTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  for (THashEntry& entry : entries_)
    for (const auto& [key, text] : texts)
      if (SameText(entry.Key, key)) {
        entry.Text = text;
        break;
      }
}

// Each text goes through SetMessageText, so a second call overwrites these entries instead of
// adding copies.
void SetDefaultMessages(TMessageTable& table) {
  table.SetMessageText("EZeroDiv", "Division durch 0");
  table.SetMessageText("EComplex", "Ausdruck zu komplex");
  table.SetMessageText("EParse", "Fehler beim Parsen");
  table.SetMessageText("ENest", "Zu viele Klammern");
  table.SetMessageText("EBracket", "Klammer(n) falsch gesetzt");
  table.SetMessageText("ESyntax", "Syntax-Fehler");
  table.SetMessageText("EUnknown", "Unbekannter Fehler");
  table.SetMessageText(
      "LngLoadedRestart",
      "Um die Änderungen wirksam zu machen, muss das Programm neugestartet werden.");
}

// Only one digit is read: "%1 von %2" with {"3","50"} gives "3 von 50". "%3" with two args stays
// "%3", a trailing "%" is copied, and "%10" gives args[0] followed by "0".
std::string FillArguments(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        size_t(text[i + 1] - '1') < args.size()) {
      out += args[size_t(text[i + 1] - '1')];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
