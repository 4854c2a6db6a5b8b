/*
 * Offers one action, aPlot, on F5 with an icon drawn in code; its handler opens the plot window
 * for the expression currently in the edit line.
 */
#include "PlotActions.h"

#include <QLineEdit>

#include "kv_calc_PlotForm.h"

TPlotActions::TPlotActions(QObject* window, TPlotForm* plot, QLineEdit* expression)
    : QObject(window), plotForm_(plot), ebExpression(expression) {}

// Its image is not in the toolbar strip: drawn in code.
std::vector<TActionRow> TPlotActions::ActionRows() {
  return {{"aPlot",
           "Zeichnen...",
           "Control",
           {QKeySequence(Qt::Key_F5)},
           -1,
           [this] { aPlotExecute(); },
           false,
           false,
           &PlotToolbarIcon}};
}

void TPlotActions::aPlotExecute() {
  plotForm_->ShowFor(ebExpression->text());
}
