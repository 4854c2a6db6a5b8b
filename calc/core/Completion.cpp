#include "Completion.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "NumberFormat.h"
#include "Parser10.h"
#include "Parser10Routines.h"

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsWithText(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && CompareText(name.substr(0, prefix.size()), prefix) == 0;
}

std::string CaptionOf(const TCompletionSources& sources, const TCatalogItem& item) {
  return sources.Caption ? sources.Caption(item) : std::string(item.Caption);
}

// The catalog item that inserts the function, under "Funktionen" or
// "Erweitert"; nullptr for a function the catalog does not list.
const TCatalogItem* CatalogFunction(std::string_view name) {
  const auto find = [name](const TCatalogSubmenu& sub) -> const TCatalogItem* {
    for (const TCatalogItem& item : sub.Items)
      if (!item.IsSeparator()) {
        const std::string_view insert = item.Insert;
        if (insert.size() > name.size() && insert[name.size()] == '(' &&
            CompareText(insert.substr(0, name.size()), name) == 0)
          return &item;
      }
    return nullptr;
  };
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus())
    if (const TCatalogItem* item = find(sub)) return item;
  return find(CatalogExtendedSubmenu());
}

// A constant's insert text as a number; an expression ("EXP(1)",
// "6.6726*10^(-11)") is calculated once.
std::optional<long double> ConstantValue(const std::string& insert) {
  long double value = 0;
  if (TryParseNumber(insert, '.', value)) return value;
  static std::map<std::string, std::optional<long double>> calculated;
  if (const auto it = calculated.find(insert); it != calculated.end()) return it->second;
  std::optional<long double> result;
  try {
    TParser parser;
    parser.SetExpression(insert);
    result = parser.Value();
  } catch (...) {
  }
  calculated[insert] = result;
  return result;
}

// A constant's caption without its leading symbol ("c   Lichtgeschw (m/s)"
// says "Lichtgeschw (m/s)") and without brackets around the rest.
std::string ConstantDescription(std::string caption, std::string_view symbol) {
  if (caption.size() > symbol.size() && caption.compare(0, symbol.size(), symbol) == 0 &&
      caption[symbol.size()] == ' ')
    caption.erase(0, symbol.size());
  const size_t first = caption.find_first_not_of(' ');
  caption.erase(0, first == std::string::npos ? caption.size() : first);
  if (caption.size() >= 2 && caption.front() == '(' && caption.back() == ')' &&
      caption.find('(', 1) == std::string::npos)
    caption = caption.substr(1, caption.size() - 2);
  return caption;
}

void AddFunctions(const TCompletionSources& sources, std::vector<TCompletionItem>& items) {
  const TParser& parser = *sources.Parser;
  for (const p10::FunctionEntry& f : p10::Functions) {
    // The engine in force: an extended name only while it is registered.
    const auto& table = f.TwoArguments() ? parser.TwoArgFunctions() : parser.OneArgFunctions();
    if (!table.Find(f.name)) continue;
    TCompletionItem item;
    item.Kind = TCompletionKind::Function;
    item.Name = f.name;
    item.Text = f.pattern;
    if (const TCatalogItem* c = CatalogFunction(f.name)) item.Description = CaptionOf(sources, *c);
    item.Insert = item.Name + "(";
    items.push_back(std::move(item));
  }
}

void AddConstants(const TCompletionSources& sources, std::vector<TCompletionItem>& items) {
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus()) {
    if (std::string_view(sub.Name) != "miConsts") continue;
    for (const TCatalogItem& c : sub.Items) {
      if (c.IsSeparator()) continue;
      TCompletionItem item;
      item.Kind = TCompletionKind::Constant;
      // A name of the engine ("PI") as such; the others by their symbol,
      // the start of the catalog's own caption ("c", "NA", "Vm,0").
      const std::string_view own = c.Caption;
      item.Name = IsValidIdent(c.Insert) ? std::string(c.Insert)
                                         : std::string(own.substr(0, own.find(' ')));
      item.Text = item.Name;
      item.Description = ConstantDescription(CaptionOf(sources, c), item.Name);
      if (const std::optional<long double> v = ConstantValue(c.Insert))
        item.Value = FormatNumber(*v, sources.DecimalSeparator);
      item.Insert = c.Insert;
      items.push_back(std::move(item));
    }
  }
}

// Only those the word begins: a session may hold many variables, and this
// runs at every key typed.
void AddVariables(const TCompletionSources& sources, std::string_view typed,
                  std::vector<TCompletionItem>& items) {
  std::unordered_map<std::string, const std::string*> spelling;
  if (sources.Vars)
    for (const TVar& v : *sources.Vars)
      if (StartsWithText(v.VarName, typed)) spelling[UpperCase(v.VarName)] = &v.VarName;
  for (const auto& [name, slot] : sources.Parser->VariableTable().Entries()) {
    if (!StartsWithText(name, typed)) continue;
    TCompletionItem item;
    item.Kind = TCompletionKind::Variable;
    // The spelling the user gave it, as the variables dialog shows it.
    const auto own = spelling.find(UpperCase(name));
    item.Name = own != spelling.end() ? *own->second : name;
    item.Text = item.Name;
    item.Value = FormatNumber(*slot, sources.DecimalSeparator);
    item.Insert = item.Name;
    items.push_back(std::move(item));
  }
}

}  // namespace

std::optional<TCompletionWord> CompletionWord(std::string_view text, size_t caret) {
  if (caret == 0 || caret > text.size()) return std::nullopt;
  const size_t first = text.find_first_not_of(' ');
  if (first != std::string_view::npos && text[first] == '$') return std::nullopt;
  if (caret < text.size() && IsNameChar(text[caret])) return std::nullopt;  // inside a word
  size_t start = caret;
  while (start > 0 && IsNameChar(text[start - 1])) --start;
  if (start == caret || IsDigit(text[start])) return std::nullopt;
  // "1.E" and ".5E" are numbers, not names.
  if (start > 0 && text[start - 1] == '.') return std::nullopt;
  return TCompletionWord{start, caret};
}

TCompletion Complete(std::string_view text, size_t caret, const TCompletionSources& sources) {
  TCompletion result;
  const std::optional<TCompletionWord> word = CompletionWord(text, caret);
  if (!word || !sources.Parser) return result;
  result.Word = *word;
  const std::string_view typed = text.substr(word->Start, word->End - word->Start);

  std::vector<TCompletionItem> all;
  AddFunctions(sources, all);
  AddConstants(sources, all);
  AddVariables(sources, typed, all);
  for (TCompletionItem& item : all) {
    if (!StartsWithText(item.Name, typed)) continue;
    // A name the engine knows, typed in full, needs nothing more; a
    // constant's symbol ("g", "F") is no name of the engine's and stays offered.
    const bool engineName = item.Kind != TCompletionKind::Constant || item.Insert == item.Name;
    if (engineName && item.Name.size() == typed.size()) {
      result.Items.clear();
      return result;
    }
    result.Items.push_back(std::move(item));
  }
  std::stable_sort(result.Items.begin(), result.Items.end(),
                   [](const TCompletionItem& a, const TCompletionItem& b) {
                     return CompareText(a.Name, b.Name) < 0;
                   });
  return result;
}

TCompletionResult AcceptCompletion(std::string_view text, const TCompletionWord& word,
                                   const TCompletionItem& item) {
  std::string insert = item.Insert;
  size_t caretAfter = insert.size();
  if (item.Kind == TCompletionKind::Function && word.End < text.size() && text[word.End] == '(') {
    insert.pop_back();  // the bracket is there already
    caretAfter = insert.size() + 1;
  }
  TCompletionResult r;
  r.Text.reserve(text.size() + insert.size());
  r.Text.append(text.substr(0, word.Start)).append(insert).append(text.substr(word.End));
  r.Caret = word.Start + caretAfter;
  return r;
}

void SetCompletionMessages(TMessageTable& table) {
  table.SetMessageText(kCompletionListKey, "Vervollständigung");
}
