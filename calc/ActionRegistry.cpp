/*
 * Turns rows that features add into QActions, which are parented to the window and indexed by
 * object name. Add must come before Create, which builds every action at once. Action, SetImages
 * and UpdateHints work only on actions that already exist.
 */
#include "ActionRegistry.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

void TActionRegistry::Add(std::vector<TActionRow> rows) {
  for (TActionRow& row : rows) rows_.push_back(std::move(row));
}

void TActionRegistry::Create(QWidget* window, std::initializer_list<const char*> order,
                             const Guard& guard) {
  // A name in order picks up every row with that name. A name that no row has adds nothing.
  std::vector<const TActionRow*> sorted;
  for (const char* name : order)
    for (const TActionRow& row : rows_)
      if (qstrcmp(row.Name, name) == 0) sorted.push_back(&row);
  // Rows not named in order follow in the order they were added, and each is found by a linear
  // search of sorted.
  for (const TActionRow& row : rows_)
    if (std::find(sorted.begin(), sorted.end(), &row) == sorted.end()) sorted.push_back(&row);

  for (const TActionRow* row : sorted) {
    auto* a = new QAction(QString::fromUtf8(row->Caption), window);
    a->setObjectName(row->Name);
    a->setProperty("category", row->Category);
    a->setShortcuts(row->Shortcuts);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setProperty("imageIndex", row->Image);
    if (row->Checkable) {
      a->setCheckable(true);
      a->setChecked(row->Checked);
    }
    if (row->Handler) {
      // The handler is copied so that the connection holds no reference into rows_, which a later
      // Add could reallocate.
      const std::function<void()> handler = row->Handler;
      QObject::connect(a, &QAction::triggered, window, [guard, handler] { guard(handler); });
    }
    actions_.append(a);
    // If two rows share a name, the later action replaces the earlier one in byName_, although
    // both remain in actions_.
    byName_.insert(a->objectName(), a);
    window->addAction(a);
  }
}

QAction* TActionRegistry::Action(const QString& name) const {
  return byName_.value(name, nullptr);
}

void TActionRegistry::SetImages(const QList<QIcon>& strip) {
  for (const TActionRow& row : rows_) {
    QAction* a = Action(row.Name);
    // A row added after Create has no action and is skipped.
    if (!a) continue;
    if (row.DrawnImage)
      a->setIcon(row.DrawnImage());
    else
      a->setIcon(row.Image >= 0 && row.Image < strip.size() ? strip[row.Image] : QIcon());
    // Menus show no images.
    a->setIconVisibleInMenu(false);
  }
}

void TActionRegistry::UpdateHints() {
  for (QAction* a : actions_) a->setToolTip(a->text());
}
