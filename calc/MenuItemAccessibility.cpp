/*
 * Gives screen readers their own view of each QAction shown in a menu or the menu bar, in place of
 * Qt's default one. The factory, installed once per process, pairs an action with the first menu
 * or bar it belongs to. The interface then derives name, accelerator, screen rectangle, state and
 * the press or show-menu action from that pair. Both are held through QPointer, so once either is
 * deleted the interface reports itself invalid.
 */
#include "MenuItemAccessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>

namespace {

// The caption without the mnemonic's "&" ("&&" is a shown "&").
QString StripMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // An "&" at the very end is kept, since there is nothing to skip to. For example, "&Datei"
    // gives "Datei", "A&&B" gives "A&B", and "A&" stays "A&".
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The first "&" that is not doubled marks the mnemonic. In "A&&B &Cd" the "&&" is skipped and "C"
// is returned; the result is a null character when there is no mnemonic.
QChar Mnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return text[i + 1].toUpper();
    ++i;
  }
  return {};
}

class TMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TMenuItemAccessible(QWidget* owner, QAction* action) : owner_(owner), action_(action) {}

  bool isValid() const override { return action_ && owner_; }
  QObject* object() const override { return action_; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(owner_);
  }
  // The only possible child is the submenu of an item that opens one.
  int childCount() const override { return action_->menu() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu())
                                         : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && action_->menu() && child->object() == action_->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* menu = child(0);
    return menu && menu->rect().contains(x, y) ? menu : nullptr;
  }

  QString text(QAccessible::Text t) const override {
    const QString text = action_->text();
    const qsizetype tab = text.indexOf('\t');
    switch (t) {
      case QAccessible::Name:
        return StripMnemonic(tab >= 0 ? text.left(tab) : text);
      // Falls back from the text after the tab to the action's own shortcut, then to Alt's native
      // text followed by the upper-cased mnemonic letter. It is empty when none of these applies.
      case QAccessible::Accelerator: {
        // What the menu shows after the tab is what the user presses.
        if (tab >= 0) return text.mid(tab + 1);
        if (!action_->shortcut().isEmpty())
          return action_->shortcut().toString(QKeySequence::NativeText);
        const QChar key = Mnemonic(text);
        return key.isNull() ? QString()
                            : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + key;
      }
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  // In global screen coordinates: the item's geometry in its owner, shifted by the owner's screen
  // position. The rectangle is empty when the owner is neither a menu nor a menu bar.
  QRect rect() const override {
    QRect r;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_))
      r = bar->actionGeometry(action_).translated(bar->mapToGlobal(QPoint(0, 0)));
    else if (auto* menu = qobject_cast<QMenu*>(owner_))
      r = menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)));
    return r;
  }
  QAccessible::Role role() const override {
    return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    // The item is hidden when either its owner or the action is hidden, and focused when it is the
    // owner's active action.
    if (!owner_->isVisible() || !action_->isVisible()) s.invisible = true;
    if (auto* menu = qobject_cast<QMenu*>(owner_); menu && menu->activeAction() == action_)
      s.focused = true;
    if (auto* bar = qobject_cast<QMenuBar*>(owner_); bar && bar->activeAction() == action_)
      s.focused = true;
    if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking)) s.hotTracked = true;
    // Separators read as disabled, like actions that are switched off.
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    if (action_->isCheckable()) s.checkable = true;
    if (action_->isChecked()) s.checked = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                             : nullptr;
  }
  QStringList actionNames() const override {
    if (!action_ || action_->isSeparator()) return {};
    // Exactly one action name: show-menu for items with a submenu, press for all others.
    return {action_->menu() ? showMenuAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    // A disabled item ignores both actions. show-menu closes a visible submenu; otherwise it makes
    // the item the owner's active action.
    if (!action_->isEnabled()) return;
    if (name == pressAction()) {
      action_->trigger();
    } else if (name == showMenuAction()) {
      if (action_->menu() && action_->menu()->isVisible())
        action_->menu()->hide();
      else if (auto* bar = qobject_cast<QMenuBar*>(owner_))
        bar->setActiveAction(action_);
      else if (auto* menu = qobject_cast<QMenu*>(owner_))
        menu->setActiveAction(action_);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QWidget> owner_;
  QPointer<QAction> action_;
};

QAccessibleInterface* MenuItemFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QAction")) return nullptr;
  auto* action = qobject_cast<QAction*>(object);
  if (!action) return nullptr;
  // The first associated menu or menu bar becomes the owner; an action that is in neither is left
  // to other factories.
  for (QObject* o : action->associatedObjects())
    if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
      return new TMenuItemAccessible(static_cast<QWidget*>(o), action);
  return nullptr;
}

}  // namespace

void InstallMenuItemAccessibility() {
  // The static's initialiser runs once, so repeated calls never install the factory twice.
  static const bool installed = (QAccessible::installFactory(&MenuItemFactory), true);
  (void)installed;
}
