// What a screen reader gets from the main window: the names of toolbar
// buttons and controls (following a translation), each row's "expression =
// result", and the announcement of a new result. First through Qt's own
// accessibility interfaces in this process; then the way a screen reader
// really sees it, over AT-SPI from another process under Xvfb (skipped where
// Xvfb, dbus-run-session, the AT-SPI bus or python3-pyatspi are missing).
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <csignal>
#include <map>

#include "GuiTestSupport.h"

void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

QString E(const QString& expression, const QString& result) {
  return expression + QChar(0xA4) + result;
}

// The name a screen reader reads for a widget.
QString AccessibleName(QObject* object) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
  return a ? a->text(QAccessible::Name) : QString("<none>");
}

// The names of the list's rows, as its accessible children give them.
QStringList RowNames(QListWidget* list) {
  QStringList names;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list);
  if (!a) return {"<no interface>"};
  for (int i = 0; i < a->childCount(); ++i)
    if (QAccessibleInterface* child = a->child(i); child && child->role() == QAccessible::ListItem)
      names << child->text(QAccessible::Name);
  return names;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    TMainFormOptions o;
    o.SettingsFile = dir_.filePath("KVCalc.INI").toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [](QWidget*, const QString&) {};
    o.AskQuitWithoutSaving = [](QWidget*) { return true; };
    form_ = std::make_unique<TMainForm>(std::move(o));
    form_->show();
  }
  void TearDown() override {
    form_.reset();
    QAccessible::setActive(false);
  }

  QTemporaryDir dir_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(AccessibilityTest, ToolbarButtonsAndControlsAreNamedAfterTheirActionsAlsoTranslated) {
  auto* toolbar = form_->findChild<QToolBar*>("tbMainTB");
  ASSERT_TRUE(toolbar);
  QStringList names;
  for (QAction* a : toolbar->actions())
    if (!a->text().isEmpty()) names << AccessibleName(toolbar->widgetForAction(a));
  EXPECT_EQ(names, QStringList({"Exportieren...", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
                                "Variablen verwalten...", "Berechnen", "Katalog öffnen",
                                "Sprachmodul laden...", "Hilfe", "Beenden"}));
  const Parts ui(*form_);
  EXPECT_EQ(AccessibleName(ui.button), "Katalog öffnen");
  EXPECT_EQ(AccessibleName(ui.edit), "Ausdruck");
  EXPECT_EQ(AccessibleName(ui.list), "Verlauf");

  // A language package renames the actions; the names follow.
  form_->aCopy->setText("Copy");
  form_->aOpenCatalog->setText("Open catalog");
  EXPECT_EQ(AccessibleName(toolbar->widgetForAction(form_->aCopy)), "Copy");
  EXPECT_EQ(AccessibleName(ui.button), "Open catalog");
}

// Each row's spoken text, as the list's items hold it.
QStringList RowTexts(QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    texts << list->item(i)->data(Qt::AccessibleTextRole).toString();
  return texts;
}

TEST_F(AccessibilityTest, RowsSayExpressionEqualsResultAlsoWhenTheReaderComesLater) {
  const Parts ui(*form_);
  form_->AppendHistoryEntries(
      {E("1+2", "3").toStdString(), E("1/0", "ERROR: Division durch 0").toStdString()});
  EXPECT_EQ(RowTexts(ui.list), QStringList({"", ""}));  // no reader, no work
  QAccessible::setActive(true);  // a screen reader starts after the history was loaded
  EXPECT_EQ(RowTexts(ui.list), QStringList({"1+2 = 3", "1/0 = ERROR: Division durch 0"}));

  ui.edit->setText("6*7");
  form_->aCalculate->trigger();
  const QStringList expected{"6*7 = 42", "1+2 = 3", "1/0 = ERROR: Division durch 0"};
  EXPECT_EQ(RowTexts(ui.list), expected);
  EXPECT_EQ(RowNames(ui.list), expected);  // what the list's accessible rows say
}

TEST_F(AccessibilityTest, EachNewResultIsAnnouncedByALabelThatTakesNoRoom) {
  const Parts ui(*form_);
  auto* live = form_->findChild<QLabel*>("lblAnnounce");
  ASSERT_TRUE(live);
  // In the tree a screen reader walks, but invisible on the screen.
  EXPECT_TRUE(live->isVisible());
  EXPECT_TRUE(live->size().isEmpty());
  const struct {
    const char *input, *announced;
  } cases[] = {
      {"1+2", "1+2 = 3"},
      {"1/0", "1/0 = ERROR: Division durch 0"},
      {"$title x", "$title x = Done"},
  };
  for (const auto& c : cases) {
    ui.edit->setText(c.input);
    form_->aCalculate->trigger();
    // The label has no name of its own: its text is what is read, and a
    // new text is reported to the reader as a changed name.
    EXPECT_EQ(AccessibleName(live), c.announced);
    EXPECT_TRUE(live->accessibleName().isEmpty());
  }
}

}  // namespace
