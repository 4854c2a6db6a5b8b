/*
 * Supplies the Options menu's rows and keeps the calculator's extended functions and angle unit in
 * step with two check marks. Both handlers read both marks and pass them to ApplyExtendedOptions,
 * which updates the calculator, the marks, the catalog's extended submenu and the plot together.
 * OptionAction maps a save option to the action whose check mark says whether that option is
 * saved.
 */
#include "OptionActions.h"

#include <QAction>

#include "Calculator.h"
#include "CatalogMenu.h"
#include "PlotWidget.h"
#include "kv_calc_PlotForm.h"

TOptionActions::TOptionActions(QObject* window, const TActionRegistry& actions, TCalculator& calc,
                               QMenu* catalog, std::function<void(QAction*)> catalogInsert,
                               TPlotForm* plot)
    : QObject(window),
      actions_(actions),
      calc_(calc),
      pmCat(catalog),
      catalogInsert_(std::move(catalogInsert)),
      plotForm_(plot) {}

// The save options start checked, the two function switches unchecked: the
// settings file then says what the user chose.
// clang-format off
std::vector<TActionRow> TOptionActions::ActionRows() {
  return {
      {"aSaveWinPos", "Speichern: Fensterposition", "Options", {}, -1, nullptr, true, true},
      {"aSaveWinSize", "Speichern: Fenstergrösse", "Options", {}, -1, nullptr, true, true},
      {"aSaveList", "Speichern: Liste", "Options", {}, -1, nullptr, true, true},
      {"aSaveExpr", "Speichern: Ausdruck", "Options", {}, -1, nullptr, true, true},
      {"aSaveVars", "Speichern: Variablen", "Options", {}, -1, nullptr, true, true},
      {"aExtended", "Erweiterte Funktionen", "Options", {}, -1, [this] { aExtendedExecute(); }, true},
      {"aDegrees", "Winkel in Grad", "Options", {}, -1, [this] { aDegreesExecute(); }, true},
      // The result's preview while typing: on until switched off.
      {"aPreview", "Vorschau beim Tippen", "Options", {}, -1, nullptr, true, true},
  };
}
// clang-format on

void TOptionActions::aExtendedExecute() {
  // Both marks are read because ApplyExtendedOptions sets both switches at once.
  ApplyExtendedOptions(Action("aExtended")->isChecked(), Action("aDegrees")->isChecked());
}

void TOptionActions::aDegreesExecute() {
  ApplyExtendedOptions(Action("aExtended")->isChecked(), Action("aDegrees")->isChecked());
}

void TOptionActions::ApplyExtendedOptions(bool extended, bool degrees) {
  calc_.SetExtendedFunctions(extended);
  calc_.SetAngleInDegrees(degrees);
  // Setting the marks here keeps them right when the values come from a saved state rather than a
  // click.
  Action("aExtended")->setChecked(extended);
  Action("aDegrees")->setChecked(degrees);
  // CatalogSubmenuBuilt is called only when SetCatalogExtended returns a newly built submenu.
  if (QMenu* built = SetCatalogExtended(pmCat, extended, catalogInsert_);
      built && CatalogSubmenuBuilt)
    CatalogSubmenuBuilt(built);
  // An open plot draws its curves anew with the changed functions.
  plotForm_->Plot()->Invalidate();
  plotForm_->ShowAngleUnit();
}

QAction* TOptionActions::OptionAction(SaveOption option) const {
  switch (option) {
    case SaveOption::WinPos:
      return Action("aSaveWinPos");
    case SaveOption::WinSize:
      return Action("aSaveWinSize");
    case SaveOption::Vars:
      return Action("aSaveVars");
    case SaveOption::Expr:
      return Action("aSaveExpr");
    // Any other option, List included, maps to aSaveList.
    default:
      return Action("aSaveList");
  }
}
