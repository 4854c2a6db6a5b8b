// Helpers shared by the window tests.
#pragma once

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "kv_calc_MainForm.h"

// The main window's parts, by their names.
struct Parts {
  explicit Parts(TMainForm& form)
      : edit(form.findChild<QLineEdit*>("ebExpression")),
        list(form.findChild<QListWidget*>("lbList")),
        button(form.findChild<QToolButton*>("btnCatalog")),
        panel(form.findChild<QWidget*>("fldCtrls")) {}
  QLineEdit* edit;
  QListWidget* list;
  QToolButton* button;
  QWidget* panel;
};

// The list's entries, top to bottom.
inline QStringList Entries(const QListWidget* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->item(i)->text();
  return entries;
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
