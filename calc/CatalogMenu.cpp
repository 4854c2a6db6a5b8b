/*
 * Builds the catalog menu: a functions submenu holding one submenu per catalog group, then a
 * commands submenu, and optionally an extended group that can be added or removed later. Each item
 * carries its insert text as action data. A click passes the action to insertItem, or to
 * commandItem for command items, and the receiver reads the text back through CatalogInsertText.
 */
#include "CatalogMenu.h"

#include <QAction>
#include <QMenu>

#include "Catalog.h"

namespace {

QMenu* AddSubmenu(QMenu* parent, const char* name, const char* caption) {
  QMenu* m = parent->addMenu(QString::fromUtf8(caption));
  m->setObjectName(name);
  // The menu action gets the same name, so a lookup by object name in the parent also finds the
  // submenu's entry.
  m->menuAction()->setObjectName(name);
  return m;
}

void AddItem(QMenu* menu, const TCatalogItem& item, const std::function<void(QAction*)>& onClick) {
  if (item.IsSeparator()) {
    menu->addSeparator()->setObjectName(item.Name);
    return;
  }
  QAction* a = menu->addAction(QString::fromUtf8(item.Caption));
  a->setObjectName(item.Name);
  a->setData(QString::fromUtf8(item.Insert));  // apart from the caption: never translated
  // The menu is the connection's context, so the connection ends when the menu is deleted.
  QObject::connect(a, &QAction::triggered, menu, [a, onClick] { onClick(a); });
}

QMenu* AddSubmenuWithItems(QMenu* parent, const TCatalogSubmenu& sub,
                           const std::function<void(QAction*)>& insertItem,
                           const std::function<void(QAction*)>& commandItem) {
  QMenu* m = AddSubmenu(parent, sub.Name, sub.Caption);
  for (const TCatalogItem& item : sub.Items)
    AddItem(m, item, item.Kind == TCatalogKind::Command ? commandItem : insertItem);
  return m;
}

// The direct submenu of that name, or nullptr.
QMenu* Submenu(QMenu* parent, const char* name) {
  // Only direct children are searched, so a deeper submenu with the same name is never matched. A
  // null parent yields nullptr.
  return parent ? parent->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

void BuildCatalog(QMenu* pmCat, const std::function<void(QAction*)>& insertItem,
                  const std::function<void(QAction*)>& commandItem, bool extended) {
  QMenu* funcs = AddSubmenu(pmCat, kCatalogFunctionsName, kCatalogFunctionsCaption);
  for (const TCatalogSubmenu& sub : CatalogFunctionSubmenus())
    AddSubmenuWithItems(funcs, sub, insertItem, commandItem);
  const TCatalogSubmenu& cmds = CatalogCommands();
  AddSubmenuWithItems(pmCat, cmds, insertItem, commandItem);
  if (extended) SetCatalogExtended(pmCat, true, insertItem);
}

QMenu* SetCatalogExtended(QMenu* pmCat, bool extended,
                          const std::function<void(QAction*)>& insertItem) {
  // There is no functions submenu before BuildCatalog has run, and the function then does nothing.
  QMenu* funcs = Submenu(pmCat, kCatalogFunctionsName);
  if (!funcs) return nullptr;
  const TCatalogSubmenu& sub = CatalogExtendedSubmenu();
  QMenu* present = Submenu(funcs, sub.Name);
  // Both handlers are insertItem, so every item in the extended group inserts its text. Only this
  // branch returns the new submenu.
  if (extended && !present) return AddSubmenuWithItems(funcs, sub, insertItem, insertItem);
  if (!extended && present) delete present;  // its menu action and items go with it
  // Also reached when the group's presence already matches extended, in which case nothing
  // changes.
  return nullptr;
}

QString CatalogInsertText(const QAction* item) {
  // A null item yields an empty string.
  return item ? item->data().toString() : QString();
}
