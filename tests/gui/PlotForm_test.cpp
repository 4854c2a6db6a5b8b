// The plot window: curves added with Enter up to five, texts that do not
// compile refused with a message, wheel zoom about the cursor, drag to pan,
// the same by keyboard with a crosshair a screen reader hears, and the
// picture saved as PNG and SVG, whole or not at all, its legend over no
// curve. The window fits a narrow or a small scaled screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <cmath>

#include "Calculator.h"
#include "NumberFormat.h"
#include "PlotWidget.h"
#include "TestSupport.h"
#include "kv_calc_PlotForm.h"
#include "kv_lng_utilities.h"

// gtest looks up this overload when it prints a QString in a failed expectation, so the message
// shows the text in quotes, converted with toStdString.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

// Each test gets a fresh calculator and plot form whose message boxes and save dialog are replaced
// by lambdas that record into the fields below, so no modal dialog ever blocks a test.
class PlotFormTest : public ::testing::Test {
 protected:
  PlotFormTest() {
    // Set before the form is built, so readouts, ticks and descriptions use a decimal comma, as in
    // the expected "0,5", "-2,5" and "X = -0,".
    calc.Regional.DecimalSeparator = ',';
    TPlotFormOptions options;
    // Every message is only collected; the destructor fails the test if any is left unchecked.
    options.ShowError = [this](QWidget*, const QString& m) { errors << m; };
    options.ShowWarning = [this](QWidget*, const QString& m) { warnings << m; };
    // Records each filter it is asked with, in call order, and returns answer as the chosen file;
    // an empty answer acts as a cancelled dialog.
    options.AskSaveFile = [this](QWidget*, const QString&, const QString& filter, const QString&) {
      filters << filter;
      return answer;
    };
    // The options are complete before construction because the form is handed them here; calc is
    // declared before form, so the form is destroyed before the calculator it was built with.
    form = std::make_unique<TPlotForm>(calc, options);
    // Found by object name; a renamed widget gives a null pointer, which the first test asserts
    // against.
    edit = form->findChild<QLineEdit*>("ebPlotExpression");
    legend = form->findChild<QListWidget*>("lbLegend");
    plot = form->findChild<TPlotWidget*>("imgPlot");
  }
  // Runs after each test body, so a test that expects a message must clear the list once it has
  // checked it.
  ~PlotFormTest() override {
    // A box the test did not expect fails it.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(" | ").toStdString();
  }

  // A fatal ASSERT here returns from this helper only, not from the calling test.
  void Show(const QString& expression) {
    form->ShowFor(expression);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  // Return is what adds a curve; the keys are appended to whatever the edit holds, so a test
  // clears a refused text first.
  void Type(const QString& text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
  QStringList LegendTexts() const {
    QStringList texts;
    for (int i = 0; i < legend->count(); ++i) texts << legend->item(i)->text();
    return texts;
  }
  // The position is widget-local and the global one is derived from it; a delta of 120 is one
  // wheel notch. sendEvent delivers at once, so the view has changed when this returns.
  void Wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &event);
  }
  void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // LeftButton is always the causing button; buttons is the held state, so a release passes
    // NoButton and a plain move after it carries no button.
    QMouseEvent event(type, at, plot->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(plot, &event);
  }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(plot, static_cast<Qt::Key>(key), modifiers);
  }
  // The legend after the drawing painted and told the window.
  QStringList PaintedLegend() {
    // repaint paints now instead of scheduling a paint; processEvents then delivers what the paint
    // queued, before the legend is read.
    plot->repaint();
    QCoreApplication::processEvents();
    return LegendTexts();
  }

  // Declared before calc because members are built in declaration order and calc is built from
  // host.
  NoHost host;
  TCalculator calc{host};
  std::unique_ptr<TPlotForm> form;
  QLineEdit* edit;
  QListWidget* legend;
  TPlotWidget* plot;
  QStringList errors, warnings, filters;
  // What the replaced save dialog returns.
  QString answer;
};

TEST_F(PlotFormTest, EnterAddsCurvesUpToFiveInTheirOwnColours) {
  Show("SIN(X)/X");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(legend, nullptr);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(form->windowTitle(), "Zeichnen");
  EXPECT_TRUE(edit->hasFocus());
  // With the curve from Show these make five.
  for (const char* text : {"SQRT(X)", "X^2", "COS(X)", "1/X"}) Type(text);
  EXPECT_EQ(LegendTexts(),
            QStringList({"Y1: SIN(X)/X", "Y2: SQRT(X)", "Y3: X^2", "Y4: COS(X)", "Y5: 1/X"}));
  EXPECT_TRUE(edit->text().isEmpty());
  QSet<QRgb> colours;
  for (int i = 0; i < plot->CurveCount(); ++i) colours << plot->CurveColor(i).rgb();
  // Five distinct RGB values in the set means no two curves share a colour.
  EXPECT_EQ(colours.size(), 5);

  // A sixth curve is refused with a warning, not an error.
  Type("X");
  EXPECT_EQ(plot->CurveCount(), 5);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains("höchstens 5 Kurven")) << warnings[0].toStdString();
  EXPECT_EQ(edit->text(), "X") << "the refused text stays";
  warnings.clear();

  // A freed slot is taken again, in the colour it had.
  const QRgb second = plot->CurveColor(1).rgb();
  // Row 1 is Y2; the Delete key on the list removes its curve.
  legend->setCurrentRow(1);
  QTest::keyClick(legend, Qt::Key_Delete);
  EXPECT_EQ(plot->CurveCount(), 4);
  edit->clear();
  Type("X");
  EXPECT_EQ(plot->CurveCount(), 5);
  // The new curve is last in the list, at index 4, yet it takes the removed curve's colour.
  EXPECT_EQ(plot->CurveColor(4).rgb(), second);
}

TEST_F(PlotFormTest, TextsThatDoNotCompileGiveAnErrorNotACurve) {
  Show("SIN(X)");
  Type("1+");
  EXPECT_EQ(plot->CurveCount(), 1);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "„1+“ lässt sich nicht zeichnen: Syntax-Fehler");
  EXPECT_EQ(edit->text(), "1+");
  errors.clear();

  // The main window's expression too: reported, kept for correcting, and
  // the curves drawn so far stay.
  form->ShowFor("SIN(X");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "„SIN(X“ lässt sich nicht zeichnen: Klammer(n) falsch gesetzt");
  EXPECT_EQ(edit->text(), "SIN(X");
  EXPECT_EQ(LegendTexts(), QStringList({"Y1: SIN(X)"}));
  errors.clear();

  edit->clear();
  // A command text, not an expression, is refused too.
  Type("$def a 1");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("Befehl")) << errors[0].toStdString();
  EXPECT_EQ(plot->CurveCount(), 1);
  errors.clear();
}

TEST_F(PlotFormTest, WheelZoomKeepsThePointUnderTheCursor) {
  Show("X");
  const QRectF area = plot->PlotArea();
  // Off centre on purpose, so a zoom about the area's centre would move the value under the cursor
  // and fail.
  const QPointF at = area.topLeft() + QPointF(area.width() * 0.3, area.height() * 0.7);
  const QPointF before = plot->ToValue(at);
  const TPlotWidget::View v0 = plot->CurrentView();
  Wheel(at, 120);
  const TPlotWidget::View v1 = plot->CurrentView();
  const QPointF after = plot->ToValue(at);
  EXPECT_NEAR(after.x(), before.x(), 1e-9);
  EXPECT_NEAR(after.y(), before.y(), 1e-9);
  // One notch of 120 shrinks each range to 0.8 of its width.
  EXPECT_NEAR((v1.XMax - v1.XMin) / (v0.XMax - v0.XMin), 0.8, 1e-9);
  EXPECT_NEAR((v1.YMax - v1.YMin) / (v0.YMax - v0.YMin), 0.8, 1e-9);
  EXPECT_TRUE(plot->ViewMoved());

  // Back out again, and Ctrl zooms X alone.
  Wheel(at, -120);
  EXPECT_NEAR(plot->CurrentView().XMin, v0.XMin, 1e-9);
  EXPECT_NEAR(plot->CurrentView().YMax, v0.YMax, 1e-9);
  // Two notches with Ctrl scale X only; Y must be untouched.
  Wheel(at, 240, Qt::ControlModifier);
  EXPECT_NEAR(plot->ToValue(at).x(), before.x(), 1e-9);
  EXPECT_NEAR(plot->CurrentView().YMin, v0.YMin, 1e-9);
  EXPECT_NEAR(plot->CurrentView().YMax, v0.YMax, 1e-9);

  // However far one zooms, the range keeps a width a double can resolve.
  for (int i = 0; i < 400; ++i) Wheel(at, 120);
  const TPlotWidget::View deep = plot->CurrentView();
  EXPECT_GT(deep.XMax, deep.XMin);
  EXPECT_GT(deep.YMax, deep.YMin);
  QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
  plot->render(&image);  // draws without a hang or a crash
}

TEST_F(PlotFormTest, DragMovesTheValueWithTheCursor) {
  Show("X");
  const QRectF area = plot->PlotArea();
  const QPointF from = area.center();
  // A drag of 120 pixels left and 45 down, through an intermediate move.
  const QPointF to = from + QPointF(-120, 45);
  const QPointF grabbed = plot->ToValue(from);
  const TPlotWidget::View v0 = plot->CurrentView();
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(QEvent::MouseMove, from + QPointF(-60, 20), Qt::LeftButton);
  Mouse(QEvent::MouseMove, to, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  // The value grabbed under the cursor is still under it after the drag.
  EXPECT_NEAR(plot->ToValue(to).x(), grabbed.x(), 1e-9);
  EXPECT_NEAR(plot->ToValue(to).y(), grabbed.y(), 1e-9);
  const TPlotWidget::View v1 = plot->CurrentView();
  EXPECT_NEAR(v1.XMax - v1.XMin, v0.XMax - v0.XMin, 1e-9) << "panning keeps the scale";
  // Dragging left brings larger X values into view.
  EXPECT_GT(v1.XMin, v0.XMin);
  // A move after the release pans no more.
  Mouse(QEvent::MouseMove, from, Qt::NoButton);
  // Exact equality, since nothing may change the view here.
  EXPECT_EQ(plot->CurrentView().XMin, v1.XMin);

  // Reset restores the default range of -10 to 10.
  form->findChild<QPushButton*>("btnPlotReset")->click();
  EXPECT_EQ(plot->CurrentView().XMin, -10);
  EXPECT_EQ(plot->CurrentView().XMax, 10);
  EXPECT_FALSE(plot->ViewMoved());
}

// Every pixel column of the curve area shows each curve where its value
// lies (within the stroke's width), and nothing where it has none.
TEST_F(PlotFormTest, DrawnCurvesFollowTheirValues) {
  Show("");
  // A fixed view, so the same pixel mapping holds for each curve.
  plot->SetView({-10, 10, -4, 4});
  const QRectF area = plot->PlotArea();
  // A pixel matches when its summed channel difference from the curve colour is under 90, which
  // tolerates antialiased edges.
  auto near = [](QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) +
               std::abs(qBlue(a) - b.blue()) <
           90;
  };
  struct Curve {
    const char* text;
    double (*f)(double);
    bool (*defined)(double);
  };
  const Curve curves[] = {
      {"SIN(X)*3", [](double x) { return 3 * std::sin(x); }, [](double) { return true; }},
      {"SQRT(X)", [](double x) { return std::sqrt(x); }, [](double x) { return x >= 0; }},
      {"1/X", [](double x) { return 1 / x; }, [](double x) { return x != 0; }}};
  // One at a time, so that no curve hides another.
  for (const Curve& c : curves) {
    SCOPED_TRACE(c.text);
    while (plot->CurveCount() > 0) plot->RemoveCurve(0);
    // An empty optional means the text was accepted.
    ASSERT_FALSE(plot->AddCurve(c.text).has_value());
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    plot->render(&image);
    const QColor colour = plot->CurveColor(0);
    int checked = 0;
    // Two columns at each edge are skipped, where axes and borders lie.
    for (int px = static_cast<int>(area.left()) + 2; px < area.right() - 2; ++px) {
      // x is at the column's centre; xLeft and xRight lie one and a half pixels to either side of
      // it, a band about as wide as the stroke.
      const double x = plot->ToValue(QPointF(px + 0.5, 0)).x();
      const double xLeft = plot->ToValue(QPointF(px - 1, 0)).x();
      const double xRight = plot->ToValue(QPointF(px + 2, 0)).x();
      std::vector<int> rows;
      for (int py = static_cast<int>(area.top()); py < area.bottom(); ++py)
        if (near(image.pixel(px, py), colour)) rows.push_back(py);
      // Undefined on both sides: the column must hold no curve colour, as for SQRT(X) left of 0.
      // Around 0 for 1/X both sides are defined, so that column is not tested here.
      if (!c.defined(xLeft) && !c.defined(xRight)) {
        EXPECT_TRUE(rows.empty()) << "a stroke where the curve has no value, at pixel " << px;
        continue;
      }
      // Columns at the edge of the domain are neither required empty nor checked.
      if (!c.defined(xLeft) || !c.defined(xRight) || !c.defined(x)) continue;
      // Only where the value is inside the area and the curve is not steep.
      const double y = plot->ToPixel(QPointF(x, c.f(x))).y();
      // The row difference across the three-pixel band; more than 6 rows, as for 1/X near 0,
      // counts as steep and is skipped.
      const double slope = std::fabs(plot->ToPixel(QPointF(xRight, c.f(xRight))).y() -
                                     plot->ToPixel(QPointF(xLeft, c.f(xLeft))).y());
      if (y < area.top() + 3 || y > area.bottom() - 3 || slope > 6) continue;
      ++checked;
      // Starts far out of range, so an empty rows list fails the check below.
      int best = 1 << 20;
      for (int row : rows) best = std::min(best, std::abs(row - static_cast<int>(std::lround(y))));
      EXPECT_LE(best, 2) << "pixel column " << px << ", value at pixel row " << y;
    }
    // At least a tenth of the columns must have been checked, so a curve skipped almost everywhere
    // cannot pass unchecked.
    EXPECT_GT(checked, area.width() / 10);
  }
}

TEST_F(PlotFormTest, PngAndSvgAreWrittenWhole) {
  // The user's X is 7 before plotting; the last expectation checks that drawing did not overwrite
  // it.
  calc.Calculate("$def X 7");
  Show("SIN(X)/X");
  Type("SQRT(X)");
  TempFolder folder;

  // No extension given; the PNG is read back with ".png" added.
  answer = QString::fromStdString(folder / "plot");  // the extension is added
  form->findChild<QPushButton*>("btnPlotPng")->click();
  QImage png(answer + ".png");
  ASSERT_FALSE(png.isNull());
  EXPECT_GE(png.width(), 320);
  // The curves' colours are in the picture.
  QSet<QRgb> seen;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) seen << (png.pixel(x, y) & 0xffffff);
  EXPECT_TRUE(seen.contains(plot->CurveColor(0).rgb() & 0xffffff));
  EXPECT_TRUE(seen.contains(plot->CurveColor(1).rgb() & 0xffffff));

  answer = QString::fromStdString(folder / "plot.svg");
  form->findChild<QPushButton*>("btnPlotSvg")->click();
  // One filter per save, in the order of the two clicks.
  EXPECT_EQ(filters, QStringList({"PNG-Bild (*.png)", "SVG-Grafik (*.svg)"}));
  QSvgRenderer renderer(answer);
  EXPECT_TRUE(renderer.isValid());
  QFile file(answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();
  QXmlStreamReader xml(svg);
  int strokes = 0;
  QStringList texts;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"path" || xml.name() == u"polyline") ++strokes;
    // IncludeChildElements gathers text split across nested elements.
    if (xml.name() == u"text") texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(strokes, 2);
  EXPECT_TRUE(svg.contains(plot->CurveColor(0).name().toLatin1()));
  // Ticks in the regional format, and the legend.
  EXPECT_TRUE(texts.contains("0,5") || texts.contains("0,2")) << texts.join(" ").toStdString();
  EXPECT_TRUE(texts.contains("-10"));
  EXPECT_TRUE(texts.contains("SQRT(X)"));
  // Drawing left the user's X alone.
  EXPECT_EQ(calc.pParser.X, 7.0);
}

TEST_F(PlotFormTest, AFailedSaveSaysSoAndLeavesTheOldFile) {
  Show("X");
  TempFolder folder;
  const std::string existing = folder / "old.png";
  WriteFile(existing, "old content");
  // Read-only, so writing the new picture must fail.
  chmod(existing.c_str(), 0444);
  const FileModesEnforced asOwner;  // root writes any file
  answer = QString::fromStdString(existing);
  EXPECT_FALSE(form->SavePng());
  ASSERT_EQ(errors.size(), 1);
  // The exact message includes the full path that was chosen.
  EXPECT_EQ(errors[0], "Datei " + answer + " kann nicht erstellt werden");
  // The failed save left the existing file as it was.
  EXPECT_EQ(ReadFile(existing), "old content");
  errors.clear();

  const std::string pictures = folder / "pictures.svg";
  // A folder with a picture's name, which cannot be written as a file.
  mkdir(pictures.c_str(), 0700);
  answer = QString::fromStdString(pictures);  // a folder
  EXPECT_FALSE(form->SaveSvg());
  EXPECT_EQ(errors.size(), 1);
  errors.clear();

  // An empty answer is a cancel: false, yet no error.
  answer.clear();  // cancelled
  EXPECT_FALSE(form->SavePng());
  EXPECT_TRUE(errors.isEmpty());
}

// ------------------------------------------------------------ by keyboard

QString Number(double value) {
  // The same comma separator as the form, so expected readouts can be compared exactly.
  return QString::fromStdString(FormatNumber(value, ','));
}

TEST_F(PlotFormTest, KeysMoveACrosshairPanZoomAndReset) {
  Show("X/4");
  Type("SQRT(X)");
  // Tab from the edit line reaches the drawing.
  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_TRUE(plot->hasFocus());
  // There is no readout before any arrow key.
  EXPECT_TRUE(plot->Readout().isEmpty());

  // The first step shows the crosshair at 0; the readout speaks the window's
  // number format and marks a curve without a value.
  Key(Qt::Key_Right);
  ASSERT_TRUE(plot->KeyboardX().has_value());
  EXPECT_EQ(*plot->KeyboardX(), 0);
  // Both X/4 and SQRT(X) are 0 at 0.
  EXPECT_EQ(plot->Readout(), "X = 0, Y1 = 0, Y2 = 0");
  Key(Qt::Key_Left);
  // One Left from 0 lands on minus one step, which gives the step size.
  const double step = -*plot->KeyboardX();
  ASSERT_GT(step, 0);
  EXPECT_LT(step, 1) << "a fraction of a tick step";
  // SQRT(X) has no value at a negative X, shown as "–".
  EXPECT_EQ(plot->Readout(), "X = " + Number(-step) + ", Y1 = " + Number(-step / 4) + ", Y2 = –");
  EXPECT_TRUE(plot->Readout().startsWith("X = -0,")) << plot->Readout().toStdString();
  // Ctrl: to the next tick mark; steps stay on their grid (no 0,30000000000000004).
  Key(Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(*plot->KeyboardX(), 0);
  Key(Qt::Key_Right, Qt::ControlModifier);
  const double tick = *plot->KeyboardX();
  // One tick is ten steps.
  EXPECT_NEAR(tick, 10 * step, 1e-9);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Right);
  // section(',', 0, 1) keeps the X number with its decimal comma: with a step of 0,1, "X = 1,3, Y1
  // = …" gives "X = 1,3".
  EXPECT_EQ(plot->Readout().section(',', 0, 1), "X = " + Number(13 * step));
  EXPECT_FALSE(plot->ViewMoved()) << "moving the crosshair alone keeps the view";

  // A crosshair that leaves the view takes the view along.
  for (int i = 0; i < 30; ++i) Key(Qt::Key_Right, Qt::ControlModifier);
  TPlotWidget::View v = plot->CurrentView();
  EXPECT_GT(*plot->KeyboardX(), 10);
  EXPECT_LE(*plot->KeyboardX(), v.XMax);
  EXPECT_GE(*plot->KeyboardX(), v.XMin);
  EXPECT_NEAR(v.XMax - v.XMin, 20, 1e-9);

  // Shift+arrows pan by a tenth, + and - zoom, 0 resets.
  Key(Qt::Key_0);
  EXPECT_EQ(plot->CurrentView().XMin, -10);
  EXPECT_FALSE(plot->ViewMoved());
  v = plot->CurrentView();
  const double height = v.YMax - v.YMin;
  // Shift pans by a tenth of the range: 20 / 10 = 2, so XMin goes from -10 to -8.
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_NEAR(plot->CurrentView().XMin, -8, 1e-9);
  EXPECT_NEAR(plot->CurrentView().YMin, v.YMin + height / 10, 1e-9);
  EXPECT_TRUE(plot->ViewMoved());
  // Plus zooms to 0.8 × 20 = 16; keypad minus returns to 20.
  Key(Qt::Key_Plus);
  EXPECT_NEAR(plot->CurrentView().XMax - plot->CurrentView().XMin, 16, 1e-9);
  Key(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_NEAR(plot->CurrentView().XMax - plot->CurrentView().XMin, 20, 1e-9);
  // The keypad 0 resets as well.
  Key(Qt::Key_0, Qt::KeypadModifier);
  EXPECT_EQ(plot->CurrentView().XMin, -10);
  EXPECT_EQ(plot->CurrentView().XMax, 10);
  EXPECT_TRUE(plot->hasFocus()) << "no key of the drawing sends the focus away";
}

TEST_F(PlotFormTest, EscClosesTheWindowFromEveryControl) {
  for (const char* name : {"ebPlotExpression", "imgPlot", "lbLegend", "btnPlotPng"}) {
    SCOPED_TRACE(name);
    // Show reopens the window closed by the previous round.
    Show("SIN(X)");
    auto* control = form->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr);
    control->setFocus();
    // Text left in the edit must not become a curve when Esc closes.
    if (QString(name) == "ebPlotExpression") edit->setText("COS(X)");
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(plot->CurveCount(), 1) << "closing changes no curve";
  }
}

// The announcement of each step (a changed name) is checked over AT-SPI in
// the accessibility test: Qt hands events to a reader only while one runs.
TEST_F(PlotFormTest, AScreenReaderHearsTheDrawingAndEachCrosshairStep) {
  Show("SIN(X)");
  Type("LN(X)");
  QAccessibleInterface* drawing = QAccessible::queryAccessibleInterface(plot);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(drawing->role(), QAccessible::Chart);
  EXPECT_TRUE(drawing->state().focusable);
  EXPECT_EQ(drawing->text(QAccessible::Name), "Zeichnung");
  // A fixed view gives an exact description.
  plot->SetView({-2.5, 10, -1, 1.5});
  EXPECT_EQ(drawing->text(QAccessible::Description),
            "Kurven: Y1 = SIN(X), Y2 = LN(X); X von -2,5 bis 10, Y von -1 bis 1,5");

  plot->setFocus();
  Key(Qt::Key_Right);
  const QString readout = plot->Readout();
  // LN(X) has no value at 0.
  EXPECT_EQ(readout, "X = 0, Y1 = 0, Y2 = –");
  EXPECT_EQ(drawing->text(QAccessible::Name), readout);
  EXPECT_EQ(drawing->text(QAccessible::Value), readout);
  Key(Qt::Key_Right);
  EXPECT_NE(drawing->text(QAccessible::Name), readout);
  // After the second step the name ends with LN of the crosshair's X.
  EXPECT_TRUE(
      drawing->text(QAccessible::Name).endsWith("Y2 = " + Number(std::log(*plot->KeyboardX()))));
  // A pan changes what the description says.
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_FALSE(drawing->text(QAccessible::Description).contains("X von -2,5 bis 10"));

  // The curve list is named after its label.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(legend)->text(QAccessible::Name), "Kurven");

  // An English package renames all of it, the numbers keep the window's format.
  ApplyLngFile(KV_TEST_DATA "/../../resources/lang/en/langfile.ini", {form.get()}, {});
  // Delivers posted events before the names are read.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(legend)->text(QAccessible::Name), "Curves");
  EXPECT_TRUE(drawing->text(QAccessible::Description)
                  .startsWith("Curves: Y1 = SIN(X), Y2 = LN(X); X from "));
  // Set again after the rename to get an exact English text with comma numbers.
  plot->SetView({-2.5, 10, -1, 1.5});
  EXPECT_EQ(drawing->text(QAccessible::Description),
            "Curves: Y1 = SIN(X), Y2 = LN(X); X from -2,5 to 10, Y from -1 to 1,5");
  // LN(X) has no values for X from -10 to -1.
  plot->SetView({-10, -1, -1, 1.5});
  EXPECT_EQ(PaintedLegend(), QStringList({"Y1: SIN(X)", "Y2: LN(X) (no values in range)"}));
}

// ------------------------------------------------------------ legend

TEST_F(PlotFormTest, ACurveWithoutValuesInViewSaysSo) {
  Show("LN(X)");
  Type("X");
  // LN(X) is undefined throughout -10 to -1.
  plot->SetView({-10, -1, -5, 5});
  EXPECT_EQ(PaintedLegend(), QStringList({"Y1: LN(X) (keine Werte im Bereich)", "Y2: X"}));
  // Values above the view count as none shown as well.
  plot->SetView({1, 10, 100, 200});
  EXPECT_EQ(PaintedLegend(),
            QStringList({"Y1: LN(X) (keine Werte im Bereich)", "Y2: X (keine Werte im Bereich)"}));
  // Row 1 is chosen before the legend texts change.
  legend->setCurrentRow(1);
  plot->SetView({1, 10, -5, 5});
  EXPECT_EQ(PaintedLegend(), QStringList({"Y1: LN(X)", "Y2: X"}));
  EXPECT_EQ(legend->currentRow(), 1) << "the chosen curve stays chosen";

  // The saved picture says it too.
  plot->SetView({-10, -1, -5, 5});
  TempFolder folder;
  answer = QString::fromStdString(folder / "plot.svg");
  ASSERT_TRUE(form->SaveSvg());
  QFile file(answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(file.readAll());
  QStringList texts;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
      texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
  EXPECT_TRUE(texts.contains("LN(X) (keine Werte im Bereich)")) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains("X"));
}

// The pixel row of y at pixel column px, as the picture maps them.
double RowOf(const TPlotWidget::View& v, const QRectF& area, double px, double (*f)(double)) {
  // Linear map of the column to X, then Y to a row counted downward from the bottom. With a view
  // of -10 to 10 on both axes, area left 0, width 200 and f(x) = x, px = 50 gives x = -5 and the
  // row bottom − 0.25 × height.
  const double x = v.XMin + (px - area.left()) / area.width() * (v.XMax - v.XMin);
  return area.bottom() - (f(x) - v.YMin) / (v.YMax - v.YMin) * area.height();
}

TEST_F(PlotFormTest, ThePicturesLegendCoversNoCurve) {
  Show("");
  struct Case {
    std::vector<const char*> texts;
    std::vector<double (*)(double)> curves;
    bool below;  // no corner is free
  } cases[] = {
      // The diagonal fills the top right and bottom left corners.
      {{"X"}, {[](double x) { return x; }}, false},
      {{"-X"}, {[](double x) { return -x; }}, false},
      // Both diagonals fill every corner.
      {{"X", "-X"}, {[](double x) { return x; }, [](double x) { return -x; }}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts.front());
    while (plot->CurveCount() > 0) plot->RemoveCurve(0);
    for (const char* text : c.texts) ASSERT_FALSE(plot->AddCurve(text).has_value());
    // A square view symmetric about 0, so each diagonal runs into two corners.
    plot->SetView({-10, 10, -10, 10});
    const QImage image = plot->ToImage();
    ASSERT_FALSE(image.isNull());
    // The curve area and the legend box of the picture ToImage just made.
    const auto [area, box] = plot->LastPicture();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(QRectF(image.rect()).contains(box));
    // The legend goes below the curve area exactly when no corner is free.
    EXPECT_EQ(box.top() >= area.bottom(), c.below);
    // Every half pixel across the box, each curve's row must stay at least 2 pixels above or below
    // it.
    for (auto* f : c.curves)
      for (double px = std::max(box.left(), area.left()); px <= std::min(box.right(), area.right());
           px += 0.5) {
        const double row = RowOf(plot->CurrentView(), area, px, f);
        EXPECT_FALSE(row > box.top() - 2 && row < box.bottom() + 2)
            << "the legend covers the curve at pixel " << px << ", " << row;
      }
  }
}

// ------------------------------------------------------------ small screens

TEST_F(PlotFormTest, A420PixelWideWindowWrapsHintAndButtonsIntoTwoRows) {
  Show("SIN(X)");
  auto* hint = form->findChild<QLabel*>("lblPlotHint");
  auto* png = form->findChild<QPushButton*>("btnPlotPng");
  ASSERT_TRUE(hint && png);
  // Wide: one row.
  EXPECT_LT(std::abs(hint->geometry().center().y() - png->geometry().center().y()), png->height());

  const QSize least = form->minimumSize();
  // The narrowest the window allows must fit 420 pixels.
  EXPECT_LE(least.width(), 420);
  form->resize(least);
  // Posted events and an explicit activate apply the new size to the layout before geometries are
  // read.
  QCoreApplication::sendPostedEvents();
  form->layout()->activate();
  ASSERT_EQ(form->size(), least);
  // The hint moves below the Reset button.
  EXPECT_GE(hint->geometry().top(), form->findChild<QWidget*>("btnPlotReset")->geometry().bottom());
  EXPECT_GE(png->geometry().top(), hint->geometry().bottom()) << "the buttons below the hint";
  // Every control whole inside the window, none over another, no caption cut.
  QList<QWidget*> shown;
  // Only the window's own visible children, compared pairwise below.
  for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) shown << w;
  for (QWidget* w : shown) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(form->rect().contains(w->geometry()));
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
    if (auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_GE(button->width(), button->sizeHint().width());
    }
    for (QWidget* other : shown) {
      if (other == w) continue;
      EXPECT_FALSE(w->geometry().intersects(other->geometry()))
          << other->objectName().toStdString();
    }
  }
  EXPECT_GE(plot->PlotArea().width(), 60);
  // The label is tall enough for its text wrapped at its width.
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
}

// QT_SCALE_FACTOR is read when the application starts: the check runs in a
// copy of this test program on an offscreen screen of 1280×800 pixels.
TEST(PlotFormOnASmallScreen, OpensWholeAtScaleFactor2) {
  // Only the child process started below has this variable set.
  if (qEnvironmentVariableIsSet("KV_PLOT_SCALED_CHILD")) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // 1280 × 800 at scale factor 2 gives a 640 × 400 logical screen.
    ASSERT_EQ(screen->geometry().size(), QSize(640, 400)) << "1280×800 at scale 2";
    QWidget owner;
    // An owner window that the form is opened for.
    owner.setGeometry(40, 40, 560, 320);
    owner.show();
    NoHost host;
    TCalculator calc{host};
    TPlotForm form(calc, {}, &owner);
    form.ShowFor("SIN(X)");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(screen->availableGeometry().contains(form.frameGeometry()))
        << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
        << form.frameGeometry().width() << "×" << form.frameGeometry().height();
    EXPECT_GE(form.width(), form.minimumWidth());
    EXPECT_GE(form.height(), form.minimumHeight());
    // Ends the child's test here; the parent branch below is not run in the child.
    return;
  }
  TempFolder folder;
  const std::string config = folder / "screen.json";
  // Offscreen screen description read by the platform plugin in the child.
  WriteFile(config, R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280,
                       "height": 800, "logicalDpi": 96, "dpr": 1}]})");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KV_PLOT_SCALED_CHILD", "1");
  env.insert("QT_SCALE_FACTOR", "2");
  env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + QString::fromStdString(config));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The same test program, filtered to this test alone.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=PlotFormOnASmallScreen.OpensWholeAtScaleFactor2"});
  // 120000 ms is two minutes.
  ASSERT_TRUE(child.waitForFinished(120000));  // a hang guard, nothing timed
  const QString out = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  // An exit code of 0 alone would also follow if the filter matched no test, so the output must
  // report one passed test.
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

}  // namespace
