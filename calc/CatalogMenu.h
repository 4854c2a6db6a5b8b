// The function catalog: constants, operators, functions and commands to pick
// instead of typing them.
#pragma once

#include <QString>
#include <functional>

class QAction;
class QMenu;

// Fills pmCat. A function, constant or operator item runs insertItem, a
// command item runs commandItem; both get the item, whose insert text is
// CatalogInsertText(item).
void BuildCatalog(QMenu* pmCat, const std::function<void(QAction*)>& insertItem,
                  const std::function<void(QAction*)>& commandItem);

// The text an item puts into the edit line. It lives apart from the caption,
// where no translation reaches it.
QString CatalogInsertText(const QAction* item);
