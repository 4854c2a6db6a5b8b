// The plot window: curves added with Enter up to five, texts that do not
// compile refused with a message, wheel zoom about the cursor, drag to pan,
// and the picture saved as PNG and SVG, whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <cmath>

#include "Calculator.h"
#include "PlotWidget.h"
#include "TestSupport.h"
#include "kv_calc_PlotForm.h"

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

class PlotFormTest : public ::testing::Test {
 protected:
  PlotFormTest() {
    calc.Regional.DecimalSeparator = ',';
    TPlotFormOptions options;
    options.ShowError = [this](QWidget*, const QString& m) { errors << m; };
    options.ShowWarning = [this](QWidget*, const QString& m) { warnings << m; };
    options.AskSaveFile = [this](QWidget*, const QString&, const QString& filter, const QString&) {
      filters << filter;
      return answer;
    };
    form = std::make_unique<TPlotForm>(calc, options);
    edit = form->findChild<QLineEdit*>("ebPlotExpression");
    legend = form->findChild<QListWidget*>("lbLegend");
    plot = form->findChild<TPlotWidget*>("imgPlot");
  }
  ~PlotFormTest() override {
    // A box the test did not expect fails it.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(" | ").toStdString();
  }

  void Show(const QString& expression) {
    form->ShowFor(expression);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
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
  void Wheel(QPointF at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, plot->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &event);
  }
  void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, plot->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(plot, &event);
  }

  NoHost host;
  TCalculator calc{host};
  std::unique_ptr<TPlotForm> form;
  QLineEdit* edit;
  QListWidget* legend;
  TPlotWidget* plot;
  QStringList errors, warnings, filters;
  QString answer;
};

TEST_F(PlotFormTest, EnterAddsCurvesUpToFiveInTheirOwnColours) {
  Show("SIN(X)/X");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(legend, nullptr);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(form->windowTitle(), "Zeichnen");
  EXPECT_TRUE(edit->hasFocus());
  for (const char* text : {"SQRT(X)", "X^2", "COS(X)", "1/X"}) Type(text);
  EXPECT_EQ(LegendTexts(),
            QStringList({"Y1: SIN(X)/X", "Y2: SQRT(X)", "Y3: X^2", "Y4: COS(X)", "Y5: 1/X"}));
  EXPECT_TRUE(edit->text().isEmpty());
  QSet<QRgb> colours;
  for (int i = 0; i < plot->CurveCount(); ++i) colours << plot->CurveColor(i).rgb();
  EXPECT_EQ(colours.size(), 5);

  Type("X");
  EXPECT_EQ(plot->CurveCount(), 5);
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].contains("höchstens 5 Kurven")) << warnings[0].toStdString();
  EXPECT_EQ(edit->text(), "X") << "the refused text stays";
  warnings.clear();

  // A freed slot is taken again, in the colour it had.
  const QRgb second = plot->CurveColor(1).rgb();
  legend->setCurrentRow(1);
  QTest::keyClick(legend, Qt::Key_Delete);
  EXPECT_EQ(plot->CurveCount(), 4);
  edit->clear();
  Type("X");
  EXPECT_EQ(plot->CurveCount(), 5);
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
  Type("$def a 1");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("Befehl")) << errors[0].toStdString();
  EXPECT_EQ(plot->CurveCount(), 1);
  errors.clear();
}

TEST_F(PlotFormTest, WheelZoomKeepsThePointUnderTheCursor) {
  Show("X");
  const QRectF area = plot->PlotArea();
  const QPointF at = area.topLeft() + QPointF(area.width() * 0.3, area.height() * 0.7);
  const QPointF before = plot->ToValue(at);
  const TPlotWidget::View v0 = plot->CurrentView();
  Wheel(at, 120);
  const TPlotWidget::View v1 = plot->CurrentView();
  const QPointF after = plot->ToValue(at);
  EXPECT_NEAR(after.x(), before.x(), 1e-9);
  EXPECT_NEAR(after.y(), before.y(), 1e-9);
  EXPECT_NEAR((v1.XMax - v1.XMin) / (v0.XMax - v0.XMin), 0.8, 1e-9);
  EXPECT_NEAR((v1.YMax - v1.YMin) / (v0.YMax - v0.YMin), 0.8, 1e-9);
  EXPECT_TRUE(plot->ViewMoved());

  // Back out again, and Ctrl zooms X alone.
  Wheel(at, -120);
  EXPECT_NEAR(plot->CurrentView().XMin, v0.XMin, 1e-9);
  EXPECT_NEAR(plot->CurrentView().YMax, v0.YMax, 1e-9);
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
  const QPointF to = from + QPointF(-120, 45);
  const QPointF grabbed = plot->ToValue(from);
  const TPlotWidget::View v0 = plot->CurrentView();
  Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
  Mouse(QEvent::MouseMove, from + QPointF(-60, 20), Qt::LeftButton);
  Mouse(QEvent::MouseMove, to, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
  EXPECT_NEAR(plot->ToValue(to).x(), grabbed.x(), 1e-9);
  EXPECT_NEAR(plot->ToValue(to).y(), grabbed.y(), 1e-9);
  const TPlotWidget::View v1 = plot->CurrentView();
  EXPECT_NEAR(v1.XMax - v1.XMin, v0.XMax - v0.XMin, 1e-9) << "panning keeps the scale";
  EXPECT_GT(v1.XMin, v0.XMin);
  // A move after the release pans no more.
  Mouse(QEvent::MouseMove, from, Qt::NoButton);
  EXPECT_EQ(plot->CurrentView().XMin, v1.XMin);

  form->findChild<QPushButton*>("btnPlotReset")->click();
  EXPECT_EQ(plot->CurrentView().XMin, -10);
  EXPECT_EQ(plot->CurrentView().XMax, 10);
  EXPECT_FALSE(plot->ViewMoved());
}

// Every pixel column of the curve area shows each curve where its value
// lies (within the stroke's width), and nothing where it has none.
TEST_F(PlotFormTest, DrawnCurvesFollowTheirValues) {
  Show("");
  plot->SetView({-10, 10, -4, 4});
  const QRectF area = plot->PlotArea();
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
    ASSERT_FALSE(plot->AddCurve(c.text).has_value());
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    plot->render(&image);
    const QColor colour = plot->CurveColor(0);
    int checked = 0;
    for (int px = static_cast<int>(area.left()) + 2; px < area.right() - 2; ++px) {
      const double x = plot->ToValue(QPointF(px + 0.5, 0)).x();
      const double xLeft = plot->ToValue(QPointF(px - 1, 0)).x();
      const double xRight = plot->ToValue(QPointF(px + 2, 0)).x();
      std::vector<int> rows;
      for (int py = static_cast<int>(area.top()); py < area.bottom(); ++py)
        if (near(image.pixel(px, py), colour)) rows.push_back(py);
      if (!c.defined(xLeft) && !c.defined(xRight)) {
        EXPECT_TRUE(rows.empty()) << "a stroke where the curve has no value, at pixel " << px;
        continue;
      }
      if (!c.defined(xLeft) || !c.defined(xRight) || !c.defined(x)) continue;
      // Only where the value is inside the area and the curve is not steep.
      const double y = plot->ToPixel(QPointF(x, c.f(x))).y();
      const double slope = std::fabs(plot->ToPixel(QPointF(xRight, c.f(xRight))).y() -
                                     plot->ToPixel(QPointF(xLeft, c.f(xLeft))).y());
      if (y < area.top() + 3 || y > area.bottom() - 3 || slope > 6) continue;
      ++checked;
      int best = 1 << 20;
      for (int row : rows) best = std::min(best, std::abs(row - static_cast<int>(std::lround(y))));
      EXPECT_LE(best, 2) << "pixel column " << px << ", value at pixel row " << y;
    }
    EXPECT_GT(checked, area.width() / 10);
  }
}

TEST_F(PlotFormTest, PngAndSvgAreWrittenWhole) {
  calc.Calculate("$def X 7");
  Show("SIN(X)/X");
  Type("SQRT(X)");
  TempFolder folder;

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
  chmod(existing.c_str(), 0444);
  const FileModesEnforced asOwner;  // root writes any file
  answer = QString::fromStdString(existing);
  EXPECT_FALSE(form->SavePng());
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], "Datei " + answer + " kann nicht erstellt werden");
  EXPECT_EQ(ReadFile(existing), "old content");
  errors.clear();

  const std::string pictures = folder / "pictures.svg";
  mkdir(pictures.c_str(), 0700);
  answer = QString::fromStdString(pictures);  // a folder
  EXPECT_FALSE(form->SaveSvg());
  EXPECT_EQ(errors.size(), 1);
  errors.clear();

  answer.clear();  // cancelled
  EXPECT_FALSE(form->SavePng());
  EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
