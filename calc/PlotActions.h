// Plotting: aPlot shows the plot window for the edit line's expression.
#pragma once

#include <QObject>
#include <vector>

#include "ActionRegistry.h"

class QLineEdit;
class TPlotForm;

class TPlotActions : public QObject {
 public:
  TPlotActions(QObject* window, TPlotForm* plot, QLineEdit* expression);

  std::vector<TActionRow> ActionRows();

 private:
  void aPlotExecute();

  TPlotForm* plotForm_;
  QLineEdit* ebExpression;
};
