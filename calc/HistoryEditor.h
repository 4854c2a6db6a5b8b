// The edit line and the history list as one editing surface: the edit
// actions (cut, copy, paste, select all, delete) act on whichever of the two
// last had the focus; Ins and Ctrl+Ins take an entry into the edit line; Up,
// PageUp and PageDown step through earlier input; the edit line keeps its
// selection while the list has the focus; text with line breaks pasted into
// the edit line is entered line by line; a character typed in the list goes
// to the edit line. The window's actions call it.
#pragma once

#include <QClipboard>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ActionRegistry.h"

class QKeyEvent;
class QLineEdit;
class QListView;
class QMenu;
class QAction;
class THistory;
class THistoryModel;
class QAbstractProxyModel;

// The Paste item of the edit line's standard context menu, if any.
QAction* EditMenuPasteItem(const QMenu* menu);

class THistoryEditor : public QObject {
 public:
  // The list shows model's entries through shown, which may hide some; the
  // actions on entries act on those shown.
  THistoryEditor(QLineEdit* edit, QListView* list, THistoryModel* model, QAbstractProxyModel* shown,
                 QObject* parent);

  // The window's Enter: calculates the edit line's text as an entry.
  void SetCalculate(std::function<void()> calculate) { calculate_ = std::move(calculate); }

  void Cut();
  void Copy();
  void Paste();
  void SelectAll();
  void Delete();
  // aGetExpr: the chosen entry's expression, in brackets, at the caret;
  // aGetRes: its result.
  void TakeExpression();
  void TakeResult();
  // aCopyResult: the chosen entry's result alone, as plain text, on the
  // clipboard; nothing for an empty list. From the edit line after a
  // calculation, the newest entry's, whatever the list kept selected.
  void CopyResult();
  // Replaces the edit line's selection (as kept, when the list has the
  // focus) with text; the caret behind it, the focus on the edit line.
  void InsertAtCaret(const QString& text);

  // A key pressed at the edit line or the list, before they see it.
  void KeyPressed(QObject* receiver, const QKeyEvent* key);

  // The edit actions: cut, copy, paste, select all, delete, copy result,
  // take expression and take result, each run on this editor.
  std::vector<TActionRow> ActionRows();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  THistory& History() const;
  void KeepEditSelection();
  void RestoreEditSelection();
  bool EditLineChosen() const;
  void FocusChosen(bool editLine);
  int ChosenEntry() const;
  // Rows of the list as it shows them.
  int CurrentRow() const;
  void SetCurrentRow(int row);
  int ShownCount() const;
  int SourceRow(int row) const;
  // The history indices of the selected entries, ascending.
  std::vector<int> SelectedRows() const;
  void CopyEntries();
  void PasteEntries();
  void DeleteSelectedEntries();
  void RecallInput(int step);
  // Pastes the clipboard's text (mode: the clipboard or the mouse selection)
  // into the edit line when it holds line breaks: every line is entered on
  // its own. False for a single line, which the edit line pastes itself.
  bool PasteLines(QClipboard::Mode mode);
  void EnterLines(std::vector<std::string> lines);
  // The edit line's context menu, its Paste item through PasteLines.
  void ShowEditMenu(const QPoint& globalPos);
  // A printable character typed in the list goes to the edit line.
  bool TypeIntoEditLine(const QKeyEvent* key);

  QLineEdit* edit_;
  QListView* list_;
  THistoryModel* model_;
  QAbstractProxyModel* shown_;
  // The edit line (true) or the list last had the focus.
  bool editChosen_ = false;
  int recallIndex_ = -1;  // the history entry whose expression the edit line shows
  QString recallDraft_;   // the line as typed before stepping back
  std::function<void()> calculate_;
  // A new entry came after the list's selection was last changed: the
  // result the user just saw is the newest one.
  bool newestSinceChoice_ = false;
  // The edit line's selection when it lost the focus (Qt drops it then);
  // a negative length has the caret at its start. Valid for keptSelLine_ only.
  int keptSelStart_ = -1, keptSelLength_ = 0;
  QString keptSelLine_;
};
