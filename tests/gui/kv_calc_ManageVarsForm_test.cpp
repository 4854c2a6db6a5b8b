// The variables dialog: the table built from Vars, values taken over when
// their cell is left (by every way of leaving it), refused values that change
// nothing and keep the edit open, the empty table, and the column widths.
#include "kv_calc_ManageVarsForm.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "Calculator.h"
#include "ExportFile.h"
#include "TestSupport.h"
#include "kv_lng_utilities.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

// A key in a cell editor; the table commits an edit on Enter only once the
// key has been handled, through the event queue.
void Press(QWidget* editor, Qt::Key key) {
  QTest::keyClick(editor, key);
  QCoreApplication::processEvents();
}

class ManageVarsFormTest : public ::testing::Test {
 public:
  ManageVarsFormTest() : calc_(host_) {
    calc_.Regional.DecimalSeparator = ',';
    form_.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
  }

  // The result of a calculation, as the history would show it.
  std::string Calc(const std::string& text) { return calc_.Calculate(text)->Result; }

  // a = 1 and b = 2.5, filled and shown as the main window's action leaves it
  // (without its nested event loop), with the focus in the table.
  void OpenWithAB() {
    Calc("$def a 1");
    Calc("$def b 2,5");
    OpenShown();
  }
  void OpenShown() {
    form_.SetCalculator(&calc_);
    form_.FillVarList();
    form_.show();
    form_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
    table()->setFocus();
  }

  QTableWidget* table() { return form_.vleVars; }
  QStringList Column(int column) {
    QStringList texts;
    for (int row = 0; row < table()->rowCount(); ++row)
      texts << (table()->item(row, column) ? table()->item(row, column)->text() : "<none>");
    return texts;
  }
  // The editor open in the table, or nullptr.
  QLineEdit* OpenEditor() {
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor && editor->parentWidget() == table()->viewport() ? editor : nullptr;
  }
  // Moves to the value cell of a row (which opens its editor) and types text over it.
  QLineEdit* Type(int row, const QString& text) {
    table()->setCurrentCell(row, 1);
    if (!OpenEditor()) table()->edit(table()->currentIndex());  // it was the current cell
    QLineEdit* editor = OpenEditor();
    if (!editor) return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    return editor;
  }
  void ClickCell(int row, int column) {
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
                      table()->visualRect(table()->model()->index(row, column)).center());
  }

  // The ways of leaving a cell whose editor is open.
  using Leave = std::function<void(ManageVarsFormTest&, QLineEdit*)>;
  static std::vector<std::pair<const char*, Leave>> LeaveWays() {
    return {
        {"Enter", [](ManageVarsFormTest&, QLineEdit* e) { Press(e, Qt::Key_Return); }},
        {"Tab", [](ManageVarsFormTest&, QLineEdit* e) { Press(e, Qt::Key_Tab); }},
        {"click on the row of a", [](ManageVarsFormTest& t, QLineEdit*) { t.ClickCell(0, 1); }},
        {"moving the current cell",
         [](ManageVarsFormTest& t, QLineEdit*) { t.table()->setCurrentCell(0, 1); }},
        {"closing the dialog", [](ManageVarsFormTest& t, QLineEdit*) { t.form_.close(); }},
    };
  }

  NoHost host_;
  TCalculator calc_;
  TManageVarsForm form_;
  QStringList errors_;
};

TEST_F(ManageVarsFormTest, WindowAndTableLayout) {
  EXPECT_EQ(form_.objectName(), "ManageVarsForm");
  EXPECT_EQ(form_.windowTitle(), "Variablen verwalten");
  EXPECT_EQ(form_.font().pixelSize(), 16);
  ASSERT_NE(form_.findChild<QTableWidget*>("vleVars"), nullptr);
  EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), "Name");
  EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), "Wert");
  EXPECT_EQ(table()->columnWidth(0), 150);
  EXPECT_EQ(table()->columnWidth(1), 147);

  OpenWithAB();
  // The table fills the client area inside an 8-pixel border.
  EXPECT_EQ(table()->geometry(), form_.rect().adjusted(8, 8, -8, -8));
  EXPECT_EQ(table()->horizontalHeader()->height(), 24);
  for (int row = 0; row < table()->rowCount(); ++row) EXPECT_EQ(table()->rowHeight(row), 24);
}

TEST_F(ManageVarsFormTest, RowsShowVarsInArrayOrderInTheLocalesFormat) {
  Calc("$def Zins 0,035");
  Calc("$def b 2,5");
  Calc("$def a 1");
  Calc("$def ZINS 1E20");  // same entry, the name as last written
  OpenShown();
  EXPECT_EQ(Column(0), (QStringList{"ZINS", "b", "a"}));
  EXPECT_EQ(Column(1), (QStringList{"1E20", "2,5", "1"}));
  for (int row = 0; row < 3; ++row) {
    const Qt::ItemFlags key = table()->item(row, 0)->flags();
    EXPECT_FALSE(key & Qt::ItemIsEditable);
    EXPECT_FALSE(key & Qt::ItemIsSelectable);
    EXPECT_TRUE(table()->item(row, 1)->flags() & Qt::ItemIsEditable);
  }
}

TEST_F(ManageVarsFormTest, ExecutePurgesFillsAnewAndShowsModally) {
  Calc("$def a 1");
  Calc("$def b 2");
  Calc("$def c 3");
  form_.SetCalculator(&calc_);
  form_.FillVarList();
  Calc("$clearvar a");
  Calc("$def c 4");
  bool wasModal = false;
  QStringList names, values;
  QTimer::singleShot(0, &form_, [&] {
    wasModal = form_.isModal() && form_.isVisible();
    names = Column(0);
    values = Column(1);
    form_.close();
  });
  form_.Execute(calc_);
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(names, (QStringList{"b", "c"}));
  EXPECT_EQ(values, (QStringList{"2", "4"}));
  ASSERT_EQ(calc_.Vars.size(), 2u);
  EXPECT_FALSE(form_.isVisible());
}

// Every way of leaving a changed cell takes its value over: into Vars (and so
// into the next save or export) and into the parser.
TEST_F(ManageVarsFormTest, LeavingAChangedCellTakesItsValueOver) {
  OpenWithAB();
  int value = 7;
  for (const auto& [way, leave] : LeaveWays()) {
    SCOPED_TRACE(way);
    if (!form_.isVisible()) OpenShown();
    const QString typed = QString::number(value) + ",5";
    QLineEdit* editor = Type(1, typed);
    ASSERT_NE(editor, nullptr);
    leave(*this, editor);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join("|").toStdString();
    EXPECT_EQ(calc_.Vars[1].VarValue, value + 0.5L);
    EXPECT_EQ(calc_.Vars[0].VarValue, 1.0L);
    EXPECT_EQ(Calc("b"), std::to_string(value) + ",5");
    EXPECT_EQ(Calc("a"), "1");
    EXPECT_EQ(table()->item(1, 1)->text(), typed);
    ++value;
  }
  EXPECT_FALSE(form_.isVisible());
  EXPECT_NE(BuildExportText({}, calc_.Vars, ',').find("b\t11,5\r\n"), std::string::npos);
}

TEST_F(ManageVarsFormTest, ValueTextsAreConvertedOrRefusedWithTheirMessage) {
  Calc("$def a 1");
  Calc("$def b 2,5");
  form_.SetCalculator(&calc_);
  const struct {
    const char* text;
    long double value;  // when accepted
    const char* error;  // when refused
  } cases[] = {
      {"7", 7, nullptr},
      {" -1,5E3 ", -1500, nullptr},
      {",5", 0.5L, nullptr},
      {"1,7976931348623157E308", 1.7976931348623157e308L, nullptr},  // the largest double
      {"abc", 0, "'abc' ist kein gültiger Gleitkommawert"},
      {"1.5", 0, "'1.5' ist kein gültiger Gleitkommawert"},  // not the locale's separator
      {"2*3", 0, "'2*3' ist kein gültiger Gleitkommawert"},  // no expressions
      {"", 0, "'' ist kein gültiger Gleitkommawert"},
      {"1E400", 0, "Gleitkommaüberlauf"},  // beyond the parser's doubles
      {"-1E309", 0, "Gleitkommaüberlauf"},
      {"1E5000", 0, "'1E5000' ist kein gültiger Gleitkommawert"},  // beyond any real
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    errors_.clear();
    calc_.Vars[1].VarValue = 2.5L;
    calc_.pParser.DefineVariable("b", 2.5L);
    const bool accepted = form_.vleVarsValidate(2, "b", QString::fromUtf8(c.text));
    EXPECT_EQ(accepted, c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(errors_, QStringList{QString::fromUtf8(c.error)});
      EXPECT_EQ(calc_.Vars[1].VarValue, 2.5L);
      EXPECT_EQ(Calc("b"), "2,5");
    } else {
      EXPECT_TRUE(errors_.isEmpty());
      EXPECT_EQ(calc_.Vars[1].VarValue, c.value);
      calc_.pParser.SetExpression("B");
      EXPECT_EQ(calc_.pParser.Value(), static_cast<long double>(static_cast<double>(c.value)));
    }
    EXPECT_EQ(calc_.Vars[0].VarValue, 1.0L);
  }
}

// A refused value: the error once, nothing taken over, the typed text kept in
// its still open cell, and the focus in the table, whichever way it was left.
TEST_F(ManageVarsFormTest, RefusedValueKeepsItsCellOpenAndChangesNothing) {
  OpenWithAB();
  for (const auto& [way, leave] : LeaveWays()) {
    SCOPED_TRACE(way);
    errors_.clear();
    QLineEdit* editor = Type(1, "abc");
    ASSERT_NE(editor, nullptr);
    leave(*this, editor);
    EXPECT_EQ(errors_, QStringList{"'abc' ist kein gültiger Gleitkommawert"});
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(OpenEditor(), editor);
    EXPECT_EQ(editor->text(), "abc");
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_EQ(table()->item(1, 1)->text(), "2,5");
    EXPECT_EQ(calc_.Vars[1].VarValue, 2.5L);
    EXPECT_EQ(Calc("b"), "2,5");
    // Restoring a number lets the user go on.
    editor->setText("2,5");
    Press(editor, Qt::Key_Return);
    EXPECT_EQ(OpenEditor(), nullptr);
  }
  // The user corrects the text; now it is taken over.
  errors_.clear();
  QLineEdit* editor = Type(1, "abc");
  ASSERT_NE(editor, nullptr);
  Press(editor, Qt::Key_Return);
  editor->selectAll();
  QTest::keyClicks(editor, "3");
  Press(editor, Qt::Key_Return);
  EXPECT_EQ(errors_.size(), 1);
  EXPECT_EQ(Calc("b"), "3");
  form_.close();
  EXPECT_FALSE(form_.isVisible());
}

TEST_F(ManageVarsFormTest, UnchangedCellIsNotValidated) {
  OpenWithAB();
  // Were "2,5" validated now, a full stop as separator would refuse it.
  calc_.Regional.DecimalSeparator = '.';
  table()->setCurrentCell(1, 1);
  ASSERT_NE(OpenEditor(), nullptr);
  table()->setCurrentCell(0, 1);
  form_.close();
  EXPECT_TRUE(errors_.isEmpty());
  EXPECT_FALSE(form_.isVisible());
}

TEST_F(ManageVarsFormTest, KeyColumnTakesNoFocusOrInput) {
  OpenWithAB();
  ClickCell(1, 0);
  EXPECT_NE(table()->currentColumn(), 0);
  QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {},
                     table()->visualRect(table()->model()->index(1, 0)).center());
  EXPECT_NE(table()->currentColumn(), 0);
  table()->setCurrentCell(1, 1);
  QTest::keyClick(table(), Qt::Key_Home);  // would go to the key column
  EXPECT_EQ(table()->currentColumn(), 1);
  EXPECT_EQ(Column(0), (QStringList{"a", "b"}));
}

TEST_F(ManageVarsFormTest, WithoutVariablesTheOneRowTakesNoInput) {
  OpenShown();
  ASSERT_EQ(table()->rowCount(), 1);
  EXPECT_EQ(Column(0), QStringList{""});
  EXPECT_EQ(Column(1), QStringList{""});
  ClickCell(0, 1);
  QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {},
                     table()->visualRect(table()->model()->index(0, 1)).center());
  QTest::keyClicks(table(), "5");
  QTest::keyClick(table(), Qt::Key_F2);
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(Column(1), QStringList{""});
  EXPECT_FALSE(form_.vleVarsValidate(1, "", "5"));
  form_.close();
  EXPECT_TRUE(calc_.Vars.empty());
  EXPECT_TRUE(errors_.isEmpty());
}

TEST_F(ManageVarsFormTest, ResizeHalvesTheClientWidthForTheKeyColumn) {
  OpenWithAB();
  for (int client : {401, 300, 251}) {
    SCOPED_TRACE(client);
    form_.resize(form_.width() + client - table()->viewport()->width(), form_.height());
    ASSERT_EQ(table()->viewport()->width(), client);
    EXPECT_EQ(table()->columnWidth(0), client / 2);
    EXPECT_EQ(table()->columnWidth(1), client - client / 2 - 2);
  }
}

// A screen reader names the table, in the language of the package loaded
// since the last opening.
TEST_F(ManageVarsFormTest, TheTableIsNamedInTheLoadedLanguage) {
  OpenWithAB();
  const auto name = [this] {
    return QAccessible::queryAccessibleInterface(table())->text(QAccessible::Name);
  };
  EXPECT_EQ(name(), "Variablen");
  form_.hide();
  ApplyLngFile(KV_TEST_DATA "/../../resources/lang/en/langfile.ini", {&form_}, {});
  OpenShown();
  EXPECT_EQ(name(), "Variables");
  EXPECT_EQ(Column(0), QStringList({"a", "b"}));
}

}  // namespace
