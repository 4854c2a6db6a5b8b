// The function catalog as data: the submenus of functions, constants and
// operators, the commands, and the extended functions' submenu. The window
// builds its popup from these tables; names are object names and
// translation keys, insert texts are never translated.
#pragma once

#include <vector>

enum class TCatalogKind {
  Insert,   // goes in at the caret of the edit line
  Command,  // replaces the whole edit line, ready for its argument
};

struct TCatalogItem {
  const char* Name;
  const char* Caption;  // nullptr: a separator line
  const char* Insert;   // nullptr for a separator
  TCatalogKind Kind = TCatalogKind::Insert;

  bool IsSeparator() const { return Caption == nullptr; }
};

struct TCatalogSubmenu {
  const char* Name;
  const char* Caption;
  std::vector<TCatalogItem> Items;
};

// "Funktionen" and "Commands", the two entries of the popup itself.
inline constexpr const char* kCatalogFunctionsName = "miFuncs";
inline constexpr const char* kCatalogFunctionsCaption = "Funktionen";

// The submenus under "Funktionen", in menu order.
const std::vector<TCatalogSubmenu>& CatalogFunctionSubmenus();
// "Erweitert": the extended functions, last under "Funktionen" and only
// while they are on.
const TCatalogSubmenu& CatalogExtendedSubmenu();
// "Commands", the second entry of the popup.
const TCatalogSubmenu& CatalogCommands();
