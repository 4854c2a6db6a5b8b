// Find in the history: a search line above the list (Ctrl+F) that hides the
// entries whose expression and result both lack its text (any letter case,
// a decimal comma or full stop either way),
// with the number of matches beside it; Esc clears and hides it, Enter or
// Down goes to the first entry shown. The list
// shows the history through this filter always; without search text it lets
// every entry through in its place.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ActionRegistry.h"
#include "HistoryFilter.h"

class QLabel;
class QLineEdit;
class QListView;
class TMessageTable;

class THistoryFind : public QWidget {
 public:
  // Sits in parent; list is the view the filter feeds, focused on Esc;
  // messages hold the bar's texts (none: the German ones).
  THistoryFind(QListView* list, QWidget* parent, const TMessageTable* messages = nullptr);

  THistoryFilter* Filter() const { return filter_; }
  // Shows the bar with the focus in its line.
  void Open();
  // Clears the text (every entry shows again) and hides the bar.
  void Close();
  // The bar's height when shown, else 0: the list starts below it.
  int UsedHeight() const;
  // aFind opens the bar.
  std::vector<TActionRow> ActionRows();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateCount();
  QString Text(const char* key, const std::vector<std::string>& args = {}) const;
  void FocusFirstShown();

  QListView* list_;
  const TMessageTable* messages_;
  THistoryFilter* filter_;
  QLineEdit* ebFind;
  QLabel* lblFindCount;
};
