// The Options menu's switches: what the settings file keeps at exit (window
// position and size, list, expression, variables), and the two that change
// the calculator's functions (extended functions, angles in degrees).
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "ActionRegistry.h"
#include "SettingsFile.h"

class QAction;
class QMenu;
class TCalculator;
class TPlotForm;

class TOptionActions : public QObject {
 public:
  // The extended functions reach calc, the catalog's submenu in catalog
  // (its items insert through catalogInsert) and the curves of plot.
  TOptionActions(QObject* window, const TActionRegistry& actions, TCalculator& calc, QMenu* catalog,
                 std::function<void(QAction*)> catalogInsert, TPlotForm* plot);

  std::vector<TActionRow> ActionRows();

  // The action whose check mark says whether the option is saved.
  QAction* OptionAction(SaveOption option) const;
  // The extended functions and degrees as the state says: calculator, check
  // marks and the catalog's submenu together.
  void ApplyExtendedOptions(bool extended, bool degrees);

  // Hears the catalog's extended submenu each time it is built anew, so that
  // a loaded language package translates it too.
  std::function<void(QMenu* submenu)> CatalogSubmenuBuilt;

 private:
  QAction* Action(const char* name) const { return actions_.Action(name); }
  void aExtendedExecute();
  void aDegreesExecute();

  const TActionRegistry& actions_;
  TCalculator& calc_;
  QMenu* pmCat;
  std::function<void(QAction*)> catalogInsert_;
  TPlotForm* plotForm_;
};
