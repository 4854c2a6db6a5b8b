// The history model and the find filter under Qt's model tester: every way
// the history changes (a calculation on top, a stored block, deleted runs, a
// paste, clear, a whole history replaced) must reach a view as signals that
// agree with the rows, with and without search text.
#include "HistoryModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QListView>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "History.h"
#include "HistoryEntry.h"
#include "HistoryFind.h"
#include "kv_calc_MainForm.h"

namespace {

// The tester reports through warnings of its own category; they become
// test failures here instead of aborting the run.
class ModelTesterWarnings {
 public:
  ModelTesterWarnings() {
    seen().clear();
    previous() = qInstallMessageHandler(&Handle);
  }
  ~ModelTesterWarnings() { qInstallMessageHandler(previous()); }
  const QStringList& Seen() const { return seen(); }

 private:
  static QStringList& seen() {
    static QStringList list;
    return list;
  }
  static QtMessageHandler& previous() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category).startsWith("qt.modeltest")) {
      if (type != QtDebugMsg && type != QtInfoMsg) seen() << message;
      return;
    }
    if (previous()) previous()(type, context, message);
  }
};

QString E(const char* expression, const char* result) {
  return QString::fromStdString(MakeEntry(expression, result));
}

std::vector<std::string> Block(const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<std::string> entries;
  for (const auto& [expression, result] : parts) entries.push_back(MakeEntry(expression, result));
  return entries;
}

QStringList Expressions(const QAbstractItemModel& model) {
  QStringList list;
  for (int row = 0; row < model.rowCount(); ++row)
    list << model.index(row, 0).data(THistoryModel::ExpressionRole).toString();
  return list;
}

}  // namespace

// Each search text sees the same changes: none (every entry through in
// place), one that keeps some entries, one that keeps none.
TEST(HistoryModelTester, EveryHistoryChangeKeepsModelAndFilterConsistent) {
  for (const QString& search : {QString(), QString("2"), QString("nothing matches")}) {
    SCOPED_TRACE(search.toStdString());
    ModelTesterWarnings warnings;
    THistory history;
    auto model = std::make_unique<THistoryModel>(history);
    QListView list;
    THistoryFind find(&list, nullptr);
    find.Filter()->setSourceModel(model.get());
    find.Filter()->SetText(search);
    list.setModel(find.Filter());
    QAbstractItemModelTester modelTester(model.get(),
                                         QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester filterTester(find.Filter(),
                                          QAbstractItemModelTester::FailureReportingMode::Warning);

    history.InsertTop(MakeEntry("1+1", "2"));
    history.InsertTop(MakeEntry("3*4", "12"));
    history.InsertBlock(1, Block({{"sqrt(4)", "2"}, {"5-5", "0"}}));
    history.InsertBlock(99, Block({{"22/7", "3,142857142857142857"}}));
    EXPECT_EQ(model->rowCount(), 5);

    // Two runs at once: row 0 and rows 2..3.
    history.Delete({3, 0, 2}, 0);
    EXPECT_EQ(Expressions(*model), (QStringList{"sqrt(4)", "22/7"}));

    ASSERT_TRUE(history.Paste(history.ClipboardText({0, 1}), 1));
    EXPECT_EQ(model->rowCount(), 4);

    // The search text changes while entries are shown, both ways.
    find.Filter()->SetText("1");
    find.Filter()->SetText(search);

    THistory other;
    other.InsertTop(MakeEntry("2^10", "1024"));
    history = other;
    EXPECT_EQ(Expressions(*model), (QStringList{"2^10"}));
    history.Clear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(find.Filter()->rowCount(), 0);

    EXPECT_TRUE(warnings.Seen().isEmpty()) << warnings.Seen().join('\n').toStdString();
    list.setModel(nullptr);
    find.Filter()->setSourceModel(nullptr);
  }
}

// The expressions of the selected entries and of the current one, as the
// list shows them.
QStringList SelectedExpressions(const QListView& list) {
  QStringList selected;
  for (const QModelIndex& index : list.selectionModel()->selectedIndexes())
    selected << index.data(THistoryModel::ExpressionRole).toString();
  selected.sort();
  return selected;
}
QString CurrentExpression(const QListView& list) {
  return list.currentIndex().data(THistoryModel::ExpressionRole).toString();
}

// A search narrowing, widening and cleared, and entries added and deleted
// while it holds: the selection and the current row stay on the entries
// that remain shown, as rows leave and come rather than all at once.
TEST(HistoryModelTester, SelectionStaysOnTheEntriesThatRemain) {
  ModelTesterWarnings warnings;
  THistory history;
  history.InsertBlock(0, Block({{"12+1", "13"},
                                {"2*2", "4"},
                                {"21-1", "20"},
                                {"3*3", "9"},
                                {"1,5*2", "3"},
                                {"7", "7"}}));
  THistoryModel model(history);
  THistoryFilter filter;
  filter.setSourceModel(&model);
  QListView list;
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  list.setModel(&filter);
  QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Warning);
  const auto select = [&](int row) {
    list.selectionModel()->select(filter.index(row, 0), QItemSelectionModel::Select);
  };
  list.selectionModel()->setCurrentIndex(filter.index(2, 0), QItemSelectionModel::Select);
  select(0);
  select(3);
  EXPECT_EQ(SelectedExpressions(list), (QStringList{"12+1", "21-1", "3*3"}));

  filter.SetText("1");  // 12+1, 21-1, 1,5*2
  EXPECT_EQ(Expressions(filter), (QStringList{"12+1", "21-1", "1,5*2"}));
  EXPECT_EQ(SelectedExpressions(list), (QStringList{"12+1", "21-1"}));
  EXPECT_EQ(CurrentExpression(list), "21-1");
  filter.SetText("1.5");  // a full stop finds the comma
  EXPECT_EQ(Expressions(filter), QStringList{"1,5*2"});
  EXPECT_TRUE(SelectedExpressions(list).isEmpty());
  filter.SetText("1");
  select(0);

  // A new match on top, one that does not match, a block inside, a deletion.
  history.InsertTop(MakeEntry("1+1", "2"));
  history.InsertTop(MakeEntry("4*4", "16"));  // matches by its result
  history.InsertBlock(3, Block({{"0", "0"}, {"11", "11"}}));
  EXPECT_EQ(Expressions(filter), (QStringList{"4*4", "1+1", "12+1", "11", "21-1", "1,5*2"}));
  EXPECT_EQ(SelectedExpressions(list), QStringList{"12+1"});
  history.Delete({2}, -1);  // 12+1, selected
  EXPECT_EQ(Expressions(filter), (QStringList{"4*4", "1+1", "11", "21-1", "1,5*2"}));
  EXPECT_TRUE(SelectedExpressions(list).isEmpty());
  list.selectionModel()->setCurrentIndex(filter.index(3, 0), QItemSelectionModel::Select);

  filter.SetText("");
  EXPECT_EQ(Expressions(filter), Expressions(model));
  EXPECT_EQ(SelectedExpressions(list), QStringList{"21-1"});
  EXPECT_EQ(CurrentExpression(list), "21-1");
  // Every row through in its place again: a row of the list is an entry.
  EXPECT_EQ(filter.mapToSource(filter.index(4, 0)).row(), 4);
  EXPECT_EQ(filter.mapFromSource(model.index(5, 0)).row(), 5);

  EXPECT_TRUE(warnings.Seen().isEmpty()) << warnings.Seen().join('\n').toStdString();
  list.setModel(nullptr);
}

// The window's own list: calculations, the find bar and the edit actions
// as a user drives them, with the tester on what the list shows.
TEST(HistoryModelTester, TheWindowsListStaysConsistentWhileUsed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ModelTesterWarnings warnings;
  TMainForm form(TestOptions(dir.filePath("KVCalc.INI").toStdString()));
  auto* list = form.findChild<QListView*>("lbList");
  auto* edit = form.findChild<QLineEdit*>("ebExpression");
  ASSERT_TRUE(list && edit);
  QAbstractItemModelTester shownTester(list->model(),
                                       QAbstractItemModelTester::FailureReportingMode::Warning);

  for (const char* expression : {"1+1", "3*3", "5-4", "20/4"}) {
    edit->setText(expression);
    Action(form, "aCalculate")->trigger();
  }
  Action(form, "aFind")->trigger();
  auto* search = form.findChild<QLineEdit*>("ebFind");
  ASSERT_NE(search, nullptr);
  search->setText("2");  // 1+1 = 2 and 20/4
  EXPECT_EQ(list->model()->rowCount(), 2);
  edit->setText("2+2");
  Action(form, "aCalculate")->trigger();  // a new match while the filter holds
  EXPECT_EQ(list->model()->rowCount(), 3);

  ASSERT_TRUE(ShowActive(&form));
  list->setFocus();
  ASSERT_TRUE(WaitFor([list] { return list->hasFocus(); }));
  SetCurrentRow(list, 0);
  SetSelected(list, 2);
  Action(form, "aDelete")->trigger();  // 2+2 and 1+1, the first and last shown
  EXPECT_EQ(Entries(list), QStringList{E("20/4", "5")});
  search->clear();
  EXPECT_EQ(list->model()->rowCount(), 3);

  EXPECT_TRUE(warnings.Seen().isEmpty()) << warnings.Seen().join('\n').toStdString();
}
