// The variables dialog: the calculator's user variables in a two-column table
// whose values are edited in place. An accepted value goes at once into the
// variable array and into the parser; there is no OK or Cancel.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QTableWidget;
class TCalculator;

class TManageVarsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TManageVarsForm(QWidget* parent = nullptr);

  // The main window's aManageVars: drops the variables the parser no longer
  // holds, fills the table and shows the dialog modally.
  void Execute(TCalculator& calc);

  // The calculator whose Vars and pParser the dialog shows and changes.
  void SetCalculator(TCalculator* calc) { calc_ = calc; }
  // Rebuilds the table from Vars, one row per entry, in array order.
  void FillVarList();

  // Key column half the table's client width, the value column the rest
  // less two pixels of grid lines.
  void FormResize();

  // Takes over the value typed in row arow (the title row counts as row 0,
  // so row r shows entry r - 1 of Vars) for the variable named keyName.
  // False, after the error was shown, when the text is no number or lies
  // beyond the parser's double range; nothing changes then.
  bool vleVarsValidate(int arow, const QString& keyName, const QString& keyValue);

  // Closing takes over a value still being edited, as leaving its cell
  // would; a refused value keeps the dialog open.
  void done(int result) override;

  // Shows an error in the "Fehler" box; tests answer it instead.
  std::function<void(QWidget* parent, const QString& message)> ShowError;

  QTableWidget* vleVars = nullptr;
  // The table's name for a screen reader, hidden; a package translates it.
  QLabel* lblVars = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReportError(const QString& message);
  TCalculator* calc_ = nullptr;
};
