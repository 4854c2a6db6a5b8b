// Files: the export through the save dialog and the import through the open
// dialog and the replace-or-add question.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ActionRegistry.h"
#include "MainFormOptions.h"

class QLineEdit;
class QListView;
class QMainWindow;

class TFileActions : public QObject {
 public:
  // The dialogs open over window; an import lands in calc and leaves the
  // edit line ready, announcing the newest entry and warning of what it
  // skipped through the window's own boxes.
  TFileActions(QMainWindow* window, const TMainFormOptions& options, TCalculator& calc,
               TMainFormDialogs& dialogs, QLineEdit* expression, QListView* list,
               std::function<void(const std::string&)> announceEntry,
               std::function<void(const QString&)> showWarning);

  std::vector<TActionRow> ActionRows();

 private:
  void aExportExecute();
  void aImportExecute();

  QMainWindow* window_;
  const TMainFormOptions& options_;
  TCalculator& calc_;
  TMainFormDialogs& dialogs_;
  QLineEdit* ebExpression;
  QListView* lbList;
  std::function<void(const std::string&)> AnnounceEntry;
  std::function<void(const QString&)> ShowWarning;
  QString lastExportName_;  // the save dialog keeps its last name
  QString lastImportName_;  // and so does the open dialog
};
