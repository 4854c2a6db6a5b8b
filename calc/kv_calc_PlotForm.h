// The plot window "Zeichnen": the main window's expression drawn as a
// function of X, and up to four more curves typed into its own edit line.
// The picture is saved as PNG or SVG. By keyboard, the drawing takes the
// keys its header lists and Esc closes the window.
//
// The main window's aPlot ("Zeichnen...", F5) runs ShowFor with the edit
// line's text; PlotToolbarIcon() is its toolbar image.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCalculator;
class TPlotWidget;
struct TPlotError;

struct TPlotFormOptions {
  // Asks for a file name to save to (filter like "PNG-Bild (*.png)");
  // empty when cancelled.
  std::function<QString(QWidget* parent, const QString& caption, const QString& filter,
                        const QString& suggested)>
      AskSaveFile;
  // Shows an error in the "Fehler" box.
  std::function<void(QWidget* parent, const QString& message)> ShowError;
  // Shows a notice in the "Warnung" box.
  std::function<void(QWidget* parent, const QString& message)> ShowWarning;
};

class TPlotForm : public QWidget {
  Q_OBJECT

 public:
  // calc must outlive the window; its parser's variables feed the curves and
  // its message table names the errors. With a parent, the window is a
  // top-level window of its own that the parent deletes.
  explicit TPlotForm(TCalculator& calc, TPlotFormOptions options = {}, QWidget* parent = nullptr);

  // Makes expression the first curve (in place of the one before; an empty
  // text leaves the curves as they are) and shows the window. A newly shown
  // window starts at X -10 ... 10 with Y fitted to the curves. An expression
  // that does not compile is reported and put into the edit line.
  void ShowFor(const QString& expression);

  // Enter in ebPlotExpression: adds its text as a curve; a sixth curve or
  // a text that does not compile is refused with a message, and the text
  // stays. True when added.
  bool AddExpression();
  // Removes the curve selected in lbLegend.
  void RemoveSelected();
  // Writes the picture to a file the user chooses; false when cancelled or
  // failed (the failure shown).
  bool SavePng();
  bool SaveSvg();

  TPlotWidget* Plot() const { return imgPlot; }
  // Says the angle unit the curves are drawn in, as the calculator has it now.
  void ShowAngleUnit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceFirstTime();
  void FillLegend();
  void NameControls();
  void ShowCompileError(const QString& text, const TPlotError& error);
  bool Save(const QString& caption, const QString& filter, const QString& extension, bool svg);
  void Error(const QString& message);
  void Warning(const QString& message);

  TCalculator& calc_;
  TPlotFormOptions options_;
  QString lastFolder_;
  bool placed_ = false;  // placed at its first showing; then where the user leaves it

  QLineEdit* ebPlotExpression = nullptr;
  TPlotWidget* imgPlot = nullptr;
  QListWidget* lbLegend = nullptr;
  QPushButton* btnPlotRemove = nullptr;
  QPushButton* btnPlotReset = nullptr;
  QPushButton* btnPlotPng = nullptr;
  QPushButton* btnPlotSvg = nullptr;
  QPushButton* btnPlotClose = nullptr;
  QLabel* lblPlotAngle = nullptr;
};

// The toolbar image of aPlot: a curve over two axes, in 22 and 44 pixels.
QIcon PlotToolbarIcon();
