// The completion list under the edit line: while a name is typed it shows
// the functions, constants and variables the name may become. The focus
// stays in the edit line; while the list shows, Up and Down choose, Enter
// and Tab accept, Esc closes it. Enter with nothing chosen closes it and
// calculates in the same key press.
#pragma once

#include <QListWidget>
#include <QObject>
#include <QPointer>

#include "Completion.h"

class QAction;
class QKeyEvent;
class QLineEdit;
class QMenu;
class TCalculator;

class TCompletionPopup : public QObject {
 public:
  // The list is a child of the edit line's panel, so it never outlives the
  // window nor shows without it. catalog gives the captions as translated;
  // extendedSwitch, when given, refreshes an open list after it flips;
  // onSwitch, when given, allows the list only while it is checked (the
  // type-and-see option: off, the edit line's keys are the plain ones).
  TCompletionPopup(QLineEdit* edit, TCalculator& calc, QMenu* catalog, QAction* extendedSwitch,
                   QAction* onSwitch = nullptr);
  ~TCompletionPopup() override;

  bool IsOpen() const;
  QListWidget* List() const { return list_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // After the line changed: the list for the word at the caret, or closed.
  void Update();
  // The candidates anew for the same word (the extended set flipped); the
  // chosen one stays chosen while it is still offered.
  void Refresh();
  void Close();
  void Show(TCompletion completion);
  void Place();
  // Moves the choice by step through the rows and "nothing chosen".
  void Choose(int step);
  void Accept(int row);
  int ChosenRow() const;
  // A key for the edit line while the list shows; true when the list took it.
  bool ListKey(QKeyEvent* key, bool shortcutOverride);
  bool MayOpen() const;

  QLineEdit* edit_;
  TCalculator& calc_;
  QPointer<QMenu> catalog_;
  QPointer<QListWidget> list_;
  QPointer<QAction> onSwitch_;
  TCompletion shown_;
  // The edit line is handling a key whose text change is no typing (the
  // recall of earlier input, Ins, Enter): that change closes the list.
  bool commandKey_ = false;
  bool accepting_ = false;
  // Esc closed the list for the word starting here: it stays closed while
  // that word is typed on.
  std::optional<size_t> dismissedAt_;
};
