// The main window's actions in one place: each feature adds the rows of the
// actions it handles, the window creates them all at once, and menus, the
// toolbar and the features find them by name. Object names are translation
// keys: a row's name never changes.
#pragma once

#include <QHash>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QWidget;

struct TActionRow {
  const char* Name;
  const char* Caption;
  const char* Category;
  QList<QKeySequence> Shortcuts;
  int Image;                      // index into the toolbar strip, -1 for none
  std::function<void()> Handler;  // empty: the action only toggles its check mark
  bool Checkable = false;
  bool Checked = false;             // a checkable action's mark before the settings load
  QIcon (*DrawnImage)() = nullptr;  // an image drawn in code rather than taken from the strip
};

class TActionRegistry {
 public:
  using Guard = std::function<void(const std::function<void()>&)>;

  void Add(std::vector<TActionRow> rows);
  // Creates the added actions as actions of window (its shortcuts work
  // wherever the focus is in it): those named in order first, in that
  // order, then the others in the order they were added. Each handler runs
  // through guard, which keeps an escaping error from the event loop.
  void Create(QWidget* window, std::initializer_list<const char*> order, const Guard& guard);

  // nullptr for a name no row has.
  QAction* Action(const QString& name) const;
  const QList<QAction*>& Actions() const { return actions_; }
  // Each action's image: from strip by its row's index, or drawn.
  void SetImages(const QList<QIcon>& strip);
  // The tool tips become the actions' captions.
  void UpdateHints();

 private:
  std::vector<TActionRow> rows_;
  QList<QAction*> actions_;  // in creation order
  QHash<QString, QAction*> byName_;
};
