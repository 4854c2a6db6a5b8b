#include "MessageTable.h"

#include "Cp1252.h"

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

void TMessageTable::ReplaceTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
  for (THashEntry& entry : entries_)
    for (const auto& [key, text] : texts)
      if (SameText(entry.Key, key)) {
        entry.Text = text;
        break;
      }
}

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
