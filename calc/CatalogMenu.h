// The function catalog: constants, operators, functions and commands to pick
// instead of typing them, built from the catalog's tables.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;

// Fills pmCat. A function, constant or operator item runs insertItem, a
// command item runs commandItem; both get the item, whose insert text is
// CatalogInsertText(item). With extended, the submenu of the extended
// functions comes last under "Funktionen"; without it the menu is exactly
// the standard one.
void BuildCatalog(QMenu* pmCat, const std::function<void(QAction*)>& insertItem,
                  const std::function<void(QAction*)>& commandItem, bool extended = false);

// Adds the extended functions' submenu (miExtended) to a built catalog, or
// takes it away again; does nothing when it is already so. Its items run
// insertItem, as the other function items do. Returns the submenu when it
// was added now, else nullptr.
QMenu* SetCatalogExtended(QMenu* pmCat, bool extended,
                          const std::function<void(QAction*)>& insertItem);

// The text an item puts into the edit line. It lives apart from the caption,
// where no translation reaches it.
QString CatalogInsertText(const QAction* item);
