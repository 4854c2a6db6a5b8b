// Helpers shared by the window tests.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "kv_calc_MainForm.h"

// Options for a window under test: every dialog hook fails the test with its
// message, so that an unexpected box fails at once instead of waiting modal
// until the test's timeout. A test that expects a box sets its own hook.
inline TMainFormOptions TestOptions(const std::string& settingsFile = {}) {
  TMainFormOptions o;
  o.SettingsFile = settingsFile;
  o.Regional = TRegionalSettings{};
  o.ShowError = [](QWidget*, const QString& message) {
    ADD_FAILURE() << "unexpected error box: " << message.toStdString();
  };
  o.ShowInformation = [](QWidget*, const QString& message) {
    ADD_FAILURE() << "unexpected information box: " << message.toStdString();
  };
  o.ShowWarning = [](QWidget*, const QString& message) {
    ADD_FAILURE() << "unexpected warning box: " << message.toStdString();
  };
  o.AskExportFile = [](QWidget*, const QString& lastName) {
    ADD_FAILURE() << "unexpected export file question (last name: " << lastName.toStdString()
                  << ")";
    return TExportChoice();
  };
  o.AskImportFile = [](QWidget*, const QString& lastName) {
    ADD_FAILURE() << "unexpected import file question (last name: " << lastName.toStdString()
                  << ")";
    return QString();
  };
  o.AskImportMode = [](QWidget*) -> std::optional<TImportMode> {
    ADD_FAILURE() << "unexpected question how to import";
    return std::nullopt;
  };
  o.AskImportQuestion = [](QWidget*, const QString& question) {
    ADD_FAILURE() << "unexpected import question: " << question.toStdString();
    return false;
  };
  o.AskQuitWithoutSaving = [](QWidget*) {
    ADD_FAILURE() << "unexpected question whether to quit without saving";
    return true;
  };
  o.Plot.AskSaveFile = [](QWidget*, const QString& caption, const QString&, const QString&) {
    ADD_FAILURE() << "unexpected plot file question: " << caption.toStdString();
    return QString();
  };
  o.Plot.ShowError = [](QWidget*, const QString& message) {
    ADD_FAILURE() << "unexpected plot error box: " << message.toStdString();
  };
  o.Plot.ShowWarning = [](QWidget*, const QString& message) {
    ADD_FAILURE() << "unexpected plot warning box: " << message.toStdString();
  };
  return o;
}

// The main window's parts, by their names.
struct Parts {
  explicit Parts(TMainForm& form)
      : edit(form.findChild<QLineEdit*>("ebExpression")),
        list(form.findChild<QListView*>("lbList")),
        button(form.findChild<QToolButton*>("btnCatalog")),
        panel(form.findChild<QWidget*>("fldCtrls")) {}
  QLineEdit* edit;
  QListView* list;
  QToolButton* button;
  QWidget* panel;
};

// Shows the window and waits until it is the active one, as at a real start;
// false when it never became active.
inline bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// A file's bytes, or "<missing>" when it cannot be read (an assertion on
// the content then names the reason).
inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}
inline QByteArray ReadBytes(const std::string& path) {
  return ReadBytes(QString::fromStdString(path));
}

// Replaces the file with bytes; fails the test when it cannot be written.
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}
inline void WriteBytes(const std::string& path, const QByteArray& bytes) {
  WriteBytes(QString::fromStdString(path), bytes);
}

// The window's action of that name.
inline QAction* Action(QWidget& form, const char* name) {
  auto* action = form.findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
  if (!action) ADD_FAILURE() << "no action " << name;
  return action;
}

// The list's rows as a list widget would answer for them.
inline int Count(const QListView* list) {
  return list->model()->rowCount();
}
inline QModelIndex Row(const QListView* list, int row) {
  return list->model()->index(row, 0);
}
inline QString Text(const QListView* list, int row) {
  return Row(list, row).data(Qt::DisplayRole).toString();
}
inline bool IsSelected(const QListView* list, int row) {
  return list->selectionModel()->isSelected(Row(list, row));
}
inline void SetSelected(QListView* list, int row, bool selected = true) {
  list->selectionModel()->select(
      Row(list, row), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}
inline int CurrentRow(const QListView* list) {
  return list->currentIndex().row();
}
// As a click or a key would make it current; SelectCurrent as the list widget's
// setCurrentRow does in extended selection.
inline void SetCurrentRow(
    QListView* list, int row,
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::SelectCurrent) {
  list->selectionModel()->setCurrentIndex(Row(list, row), flags);
}
inline QRect ItemRect(const QListView* list, int row) {
  return list->visualRect(Row(list, row));
}

// The list's entries, top to bottom.
inline QStringList Entries(const QListView* list) {
  QStringList entries;
  for (int i = 0; i < Count(list); ++i) entries << Text(list, i);
  return entries;
}

// Entries added below the history's last one, as a stored history loads.
inline void AppendEntries(TMainForm& form, std::vector<std::string> entries) {
  THistory& history = form.Calculator().History;
  history.InsertBlock(history.Count(), std::move(entries));
}
inline void AppendEntries(TMainForm& form, const QStringList& entries) {
  std::vector<std::string> stored;
  for (const QString& e : entries) stored.push_back(e.toStdString());
  AppendEntries(form, std::move(stored));
}

// Processes events until done holds; false after the timeout.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000) {
  const QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(10);
  }
  return true;
}
