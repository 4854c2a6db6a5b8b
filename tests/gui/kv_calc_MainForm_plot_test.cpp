// The main window's way to the plot window (aPlot: F5, the Control menu, the
// toolbar's last button) and its options for the extended functions and
// angles in degrees: what they change at once in the calculator and the
// catalog, and what the settings file keeps of them.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "LngPackArchive.h"
#include "kv_calc_PlotForm.h"

namespace {

QString E(const QString& expression, const QString& result) {
  return expression + QChar(0xA4) + result;
}

// The names of a menu's items, separators included, in order.
QStringList ItemNames(const QMenu* menu) {
  QStringList names;
  for (const QAction* a : menu->actions()) names << a->objectName();
  return names;
}

class MainFormPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ini_ = dir_.filePath("KVCalc.INI").toStdString();
  }

  std::unique_ptr<TMainForm> Open() {
    TMainFormOptions o = TestOptions(ini_);
    o.Regional->DecimalSeparator = '.';  // the comma separates arguments
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    o.Plot.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    return std::make_unique<TMainForm>(std::move(o));
  }

  std::unique_ptr<TMainForm> OpenShown() {
    auto form = Open();
    EXPECT_TRUE(ShowActive(form.get()));
    return form;
  }

  // The entry a calculation through the action puts on top.
  static QString Result(TMainForm& form, const QString& text) {
    Parts(form).edit->setText(text);
    Action(form, "aCalculate")->trigger();
    return Text(Parts(form).list, 0);
  }

  static QStringList Legend(const TMainForm& form) {
    QStringList rows;
    const auto* legend = form.PlotForm()->findChild<QListWidget*>("lbLegend");
    if (!legend) return {"<no lbLegend>"};
    for (int i = 0; i < legend->count(); ++i) rows << legend->item(i)->text();
    return rows;
  }

  static bool HasExtendedSubmenu(TMainForm& form) {
    return form.findChild<QMenu*>("pmCat")->findChild<QMenu*>("miExtended") != nullptr;
  }

  QTemporaryDir dir_;
  std::string ini_;
  QStringList errors_;
};

// ---------------------------------------------------------------- plot

TEST_F(MainFormPlotTest, F5DrawsTheEditLineAsCurveOneAndKeepsTheOthers) {
  auto form = OpenShown();
  TPlotForm* plot = form->PlotForm();
  ASSERT_NE(plot, nullptr);
  EXPECT_FALSE(plot->isVisible());
  EXPECT_EQ(plot->parent(), form.get()) << "the main window owns it";

  Parts(*form).edit->setText("SIN(X)/X");
  QTest::keyClick(Parts(*form).edit, Qt::Key_F5);
  ASSERT_TRUE(WaitFor([&] { return plot->isVisible(); }));
  EXPECT_TRUE(plot->isWindow());
  EXPECT_EQ(Legend(*form), QStringList{"Y1: SIN(X)/X"});

  // A second curve typed in the plot window stays when the main window's
  // expression replaces curve 1; an empty edit line changes nothing.
  auto* edit = plot->findChild<QLineEdit*>("ebPlotExpression");
  edit->setText("X^2");
  ASSERT_TRUE(plot->AddExpression());
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  Parts(*form).edit->setText("COS(X)");
  QTest::keyClick(Parts(*form).edit, Qt::Key_F5);
  EXPECT_EQ(Legend(*form), (QStringList{"Y1: COS(X)", "Y2: X^2"}));
  Parts(*form).edit->clear();
  Action(*form, "aPlot")->trigger();
  EXPECT_EQ(Legend(*form), (QStringList{"Y1: COS(X)", "Y2: X^2"}));
  EXPECT_EQ(form->PlotForm(), plot) << "one plot window for the main window's life";
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// The first showing centres the plot window over the main window, whole on
// the screen even where the main window sits near its edge; later it stays
// where the user put it.
TEST_F(MainFormPlotTest, ThePlotWindowOpensCentredOverTheMainWindowAndOnTheScreen) {
  auto form = OpenShown();
  const QRect area = form->screen()->availableGeometry();
  struct {
    const char* what;
    QPoint mainAt;
  } const cases[] = {
      {"in the middle", {area.center().x() - form->width() / 2, area.top() + 30}},
      {"near the bottom right corner",
       {area.right() - form->width() - 2, area.bottom() - form->height() - 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto main = OpenShown();
    main->move(c.mainAt);
    QTest::qWait(10);
    Action(*main, "aPlot")->trigger();
    TPlotForm* plot = main->PlotForm();
    ASSERT_TRUE(WaitFor([&] { return plot->isVisible(); }));
    const QRect bounds = plot->frameGeometry();
    EXPECT_TRUE(area.contains(bounds.topLeft())) << bounds.x() << "," << bounds.y();
    EXPECT_LE(bounds.right(), area.right());
    EXPECT_LE(bounds.bottom(), area.bottom());
    // Centred over the main window where that fits on the screen, else
    // against the screen's edge.
    QRect centred(QPoint(), bounds.size());
    centred.moveCenter(main->frameGeometry().center());
    if (centred.left() >= area.left() && centred.right() <= area.right()) {
      EXPECT_NEAR(bounds.center().x(), centred.center().x(), 20);
    } else {
      EXPECT_TRUE(bounds.left() == area.left() || bounds.right() >= area.right() - 20);
    }
    if (centred.top() >= area.top() && centred.bottom() <= area.bottom()) {
      EXPECT_NEAR(bounds.center().y(), centred.center().y(), 30);
    } else {
      EXPECT_TRUE(bounds.top() == area.top() || bounds.bottom() >= area.bottom() - 45);
    }
    // Moved by the user, it stays there when F5 shows it again.
    const QPoint moved = bounds.topLeft() + QPoint(-5, -5);
    plot->move(moved);
    Action(*main, "aPlot")->trigger();
    EXPECT_EQ(plot->pos(), moved);
  }
}

TEST_F(MainFormPlotTest, ThePlotIsTheLastToolbarButtonAndTheLastControlMenuItem) {
  auto form = Open();
  QAction* aPlot = Action(*form, "aPlot");
  EXPECT_EQ(aPlot->text(), "Zeichnen...");
  EXPECT_EQ(aPlot->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(aPlot->toolTip(), "Zeichnen...");
  EXPECT_FALSE(aPlot->icon().isNull());
  EXPECT_FALSE(aPlot->isIconVisibleInMenu());

  auto* bar = form->findChild<QToolBar*>("tbMainTB");
  const QList<QAction*> items = bar->actions();
  ASSERT_GE(items.size(), 3);
  EXPECT_EQ(items.last(), aPlot);
  // A gap between aExit and aPlot.
  EXPECT_EQ(items[items.size() - 3], Action(*form, "aExit"));
  EXPECT_NE(bar->widgetForAction(items[items.size() - 2]), nullptr);
  EXPECT_EQ(bar->widgetForAction(items[items.size() - 2])->width(), 8);

  auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(aPlot));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->size(), QSize(29, 28));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return form->PlotForm()->isVisible(); }));

  auto* control = form->findChild<QMenu*>("hmControl");
  EXPECT_EQ(ItemNames(control).mid(ItemNames(control).size() - 3),
            (QStringList{"Katalogffnen1", "N12", "Zeichnen1"}));
  EXPECT_EQ(control->actions().last()->text(), "Zeichnen...\tF5");
}

TEST_F(MainFormPlotTest, TheLanguagePackageLoadedAtStartTranslatesThePlotWindow) {
  const std::string package = dir_.filePath("en.klp").toStdString();
  PackLngFolder(KV_TEST_DATA "/../../resources/lang/en", package,
                {"header.ini", "langfile.ini", "splash.png"});
  {
    IniFile file(ini_);
    file.WriteString("Main", "LangPack", package);
    file.UpdateFile();
  }
  QTemporaryDir temp;
  const QByteArray oldTemp = qgetenv("TEMP");
  qputenv("TEMP", temp.path().toLocal8Bit());
  TMainFormOptions o = TestOptions(ini_);
  QStringList boxes;
  o.LngLoad.ExecutablePath = "/usr/local/bin/KVCalc";
  o.LngLoad.ShowMessage = [&boxes](QMessageBox::Icon, const QString&, const QString& text) {
    boxes << text;
  };
  TMainForm form(std::move(o));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  qputenv("TEMP", oldTemp);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
  ASSERT_EQ(form.windowTitle(), "Korvane Calculator") << "the package was loaded";
  EXPECT_EQ(Action(form, "aPlot")->text(), "Plot...");
  EXPECT_EQ(form.PlotForm()->windowTitle(), "Plot");
  EXPECT_EQ(form.PlotForm()->findChild<QPushButton*>("btnPlotPng")->text(), "Save as &PNG...");
}

// ---------------------------------------------------------------- extended functions and degrees

TEST_F(MainFormPlotTest, TheOptionsStartOffAndSitAfterTheSaveOptions) {
  auto form = Open();
  for (const char* name : {"aExtended", "aDegrees"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Action(*form, name)->isCheckable());
    EXPECT_FALSE(Action(*form, name)->isChecked());
    EXPECT_TRUE(Action(*form, name)->isEnabled());
  }
  EXPECT_EQ(Action(*form, "aExtended")->text(), "Erweiterte Funktionen");
  EXPECT_EQ(Action(*form, "aDegrees")->text(), "Winkel in Grad");
  EXPECT_EQ(
      ItemNames(form->findChild<QMenu*>("hmOptions")),
      (QStringList{"SpeichernFensterposition1", "SpeichernFenstergrsse1", "N7", "SpeichernListe1",
                   "SpeichernAusdruck1", "SpeichernVariablen1", "N13", "ErweiterteFunktionen1",
                   "WinkelinGrad1", "VorschaubeimTippen1", "N6", "Sprachmodulladen1"}));
  EXPECT_FALSE(HasExtendedSubmenu(*form));
  // An unknown name takes no two arguments: its comma reads as a decimal comma.
  EXPECT_EQ(Result(*form, "HYPOT(3,4)"), E("HYPOT(3.4)", "ERROR: Syntax-Fehler"));
}

TEST_F(MainFormPlotTest, TogglingTakesEffectAtOnceInCalculatorCatalogAndPlot) {
  auto form = Open();
  QAction* extended = Action(*form, "aExtended");
  QAction* degrees = Action(*form, "aDegrees");

  extended->trigger();
  EXPECT_TRUE(extended->isChecked());
  EXPECT_EQ(Result(*form, "HYPOT(3,4)"), E("HYPOT(3,4)", "5"));
  EXPECT_TRUE(HasExtendedSubmenu(*form));
  // Its menu item shows the check mark too.
  EXPECT_TRUE(form->findChild<QMenu*>("hmOptions")
                  ->findChild<QAction*>("ErweiterteFunktionen1")
                  ->isChecked());
  // A catalog item of the submenu inserts at the caret.
  auto* sub = form->findChild<QMenu*>("pmCat")->findChild<QMenu*>("miExtended");
  Parts(*form).edit->clear();
  for (QAction* item : sub->actions())
    if (item->data().toString().startsWith("HYPOT")) {
      item->trigger();
      break;
    }
  EXPECT_TRUE(Parts(*form).edit->text().startsWith("HYPOT"))
      << Parts(*form).edit->text().toStdString();

  // The plot window compiles with the same function set.
  Parts(*form).edit->setText("HYPOT(X,1)");
  Action(*form, "aPlot")->trigger();
  EXPECT_EQ(Legend(*form), QStringList{"Y1: HYPOT(X,1)"});

  // Degrees apart from the extended set, and back.
  EXPECT_NE(Result(*form, "SIN(30)"), E("SIN(30)", "0.5"));
  degrees->trigger();
  EXPECT_EQ(Result(*form, "SIN(30)"), E("SIN(30)", "0.5"));
  extended->trigger();
  EXPECT_FALSE(extended->isChecked());
  EXPECT_FALSE(HasExtendedSubmenu(*form));
  EXPECT_EQ(Result(*form, "HYPOT(3,4)"), E("HYPOT(3.4)", "ERROR: Syntax-Fehler"));
  EXPECT_EQ(Result(*form, "COS(60)"), E("COS(60)", "0.5")) << "degrees stay on alone";
  degrees->trigger();
  EXPECT_NE(Result(*form, "SIN(30)"), E("SIN(30)", "0.5"));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainFormPlotTest, TheOptionsSurviveTheExitAndComeBackAtTheNextStart) {
  const struct {
    const char* what;
    bool extended, degrees;
  } rows[] = {{"both", true, true}, {"extended only", true, false}, {"degrees only", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QFile::remove(QString::fromStdString(ini_));
    {
      auto form = Open();
      if (row.extended) Action(*form, "aExtended")->trigger();
      if (row.degrees) Action(*form, "aDegrees")->trigger();
      Action(*form, "aExit")->trigger();
    }
    const IniFile file(ini_);
    EXPECT_EQ(file.ValueExists("Main", "Extended"), row.extended);
    EXPECT_EQ(file.ValueExists("Main", "Degrees"), row.degrees);

    auto form = Open();
    EXPECT_EQ(Action(*form, "aExtended")->isChecked(), row.extended);
    EXPECT_EQ(Action(*form, "aDegrees")->isChecked(), row.degrees);
    EXPECT_EQ(HasExtendedSubmenu(*form), row.extended);
    EXPECT_EQ(Result(*form, "HYPOT(3,4)"),
              row.extended ? E("HYPOT(3,4)", "5") : E("HYPOT(3.4)", "ERROR: Syntax-Fehler"));
    EXPECT_EQ(Result(*form, "SIN(30)") == E("SIN(30)", "0.5"), row.degrees);
    EXPECT_EQ(form->WindowState().Extended, row.extended);
    EXPECT_EQ(form->WindowState().Degrees, row.degrees);
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainFormPlotTest, AFileWithoutTheKeysIsSavedByteForByteWhileTheOptionsAreOff) {
  // Saved twice, the file has the order every later save keeps (the erased
  // sections are written again after Main).
  for (int i = 0; i < 2; ++i) {
    auto form = Open();
    if (i == 0) Result(*form, "1+2");
    Action(*form, "aExit")->trigger();
  }
  const QByteArray before = ReadBytes(ini_);
  ASSERT_FALSE(before.contains("Extended"));
  ASSERT_FALSE(before.contains("Degrees"));
  {
    auto form = Open();
    // Turned on and off again before the exit: nothing to keep.
    Action(*form, "aDegrees")->trigger();
    Action(*form, "aDegrees")->trigger();
    Action(*form, "aExit")->trigger();
  }
  EXPECT_EQ(ReadBytes(ini_), before);

  // Once written, a key stays and says off.
  {
    auto form = Open();
    Action(*form, "aExtended")->trigger();
    Action(*form, "aExit")->trigger();
  }
  {
    auto form = Open();
    Action(*form, "aExtended")->trigger();
    Action(*form, "aExit")->trigger();
  }
  const IniFile file(ini_);
  EXPECT_EQ(file.ReadString("Main", "Extended", "<none>"), "0");
  EXPECT_FALSE(file.ValueExists("Main", "Degrees"));
  EXPECT_FALSE(Action(*Open(), "aExtended")->isChecked());
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

}  // namespace
