#include "HistoryEditor.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

#include "ClipboardEntries.h"
#include "HistoryEntry.h"
#include "HistoryModel.h"

THistoryEditor::THistoryEditor(QLineEdit* edit, QListView* list, THistoryModel* model,
                               QAbstractProxyModel* shown, QObject* parent)
    : QObject(parent), edit_(edit), list_(list), model_(model), shown_(shown) {
  edit_->installEventFilter(this);
  list_->installEventFilter(this);
  // Entries added or removed: stepping through earlier input starts afresh,
  // as the indexes it went by no longer hold.
  const auto restartRecall = [this] { recallIndex_ = -1; };
  connect(model_, &QAbstractItemModel::rowsInserted, this, restartRecall);
  connect(model_, &QAbstractItemModel::rowsRemoved, this, restartRecall);
  connect(model_, &QAbstractItemModel::modelReset, this, restartRecall);
  // Connected after the list's own handling of the insertion, so that the
  // selection it moves along does not count as chosen.
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first) { newestSinceChoice_ |= first == 0; });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { newestSinceChoice_ = false; });
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { newestSinceChoice_ = false; });
}

THistory& THistoryEditor::History() const {
  return model_->History();
}

bool THistoryEditor::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Every way of pasting into the edit line: Shift+Ins and the like (Ctrl+V
  // comes as the window's action), the middle button, the context menu.
  if (watched == edit_ && type == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
    return PasteLines(QClipboard::Clipboard);
  if (watched == edit_ && type == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
      QGuiApplication::clipboard()->supportsSelection() && !edit_->isReadOnly())
    return PasteLines(QClipboard::Selection);
  if (watched == edit_ && type == QEvent::ContextMenu) {
    ShowEditMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == list_ && type == QEvent::KeyPress)
    return TypeIntoEditLine(static_cast<QKeyEvent*>(event));
  // QLineEdit drops its selection when the focus goes elsewhere; the edit
  // line keeps it, so that an entry taken from the list replaces it and
  // typing after a visit to the list replaces the line as before.
  if (watched == edit_ && type == QEvent::FocusOut) KeepEditSelection();
  // The edit actions follow whichever of the two last had the focus; the
  // menu bar (Alt, or a menu closed with Esc), the toolbar or a popup taking
  // it in between must not turn them onto the list.
  if (type == QEvent::FocusIn || type == QEvent::FocusOut) editChosen_ = watched == edit_;
  if (watched == edit_ && type == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A click sets the caret itself, and Tab selects all.
    if (reason != Qt::MouseFocusReason && reason != Qt::TabFocusReason &&
        reason != Qt::BacktabFocusReason)
      RestoreEditSelection();
    keptSelStart_ = -1;
  }
  return false;
}

void THistoryEditor::KeepEditSelection() {
  keptSelStart_ = -1;
  if (!edit_->hasSelectedText()) return;
  keptSelStart_ = edit_->selectionStart();
  keptSelLength_ = edit_->selectionLength();
  if (edit_->cursorPosition() == keptSelStart_) keptSelLength_ = -keptSelLength_;
  keptSelLine_ = edit_->text();
}

void THistoryEditor::RestoreEditSelection() {
  if (keptSelStart_ < 0 || edit_->hasSelectedText() || edit_->text() != keptSelLine_) return;
  if (keptSelLength_ < 0)
    edit_->setSelection(keptSelStart_ - keptSelLength_, keptSelLength_);
  else
    edit_->setSelection(keptSelStart_, keptSelLength_);
}

void THistoryEditor::InsertAtCaret(const QString& text) {
  if (!edit_->hasFocus()) RestoreEditSelection();
  edit_->insert(text);  // replaces the selection, caret behind the text
  edit_->setFocus();
  edit_->deselect();
}

int THistoryEditor::CurrentRow() const {
  return list_->currentIndex().row();
}

void THistoryEditor::SetCurrentRow(int row) {
  list_->selectionModel()->setCurrentIndex(shown_->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
}

int THistoryEditor::ShownCount() const {
  return shown_->rowCount();
}

int THistoryEditor::SourceRow(int row) const {
  return shown_->mapToSource(shown_->index(row, 0)).row();
}

// The entry aGetExpr and aGetRes take: the focused one when any is
// selected, else the newest; -1 for an empty list.
int THistoryEditor::ChosenEntry() const {
  if (ShownCount() == 0) return -1;
  if (list_->selectionModel()->hasSelection() && CurrentRow() >= 0) return SourceRow(CurrentRow());
  return SourceRow(0);
}

void THistoryEditor::TakeExpression() {
  const int i = ChosenEntry();
  if (i < 0) return;
  InsertAtCaret("(" + QString::fromStdString(EntryExpression(History()[size_t(i)])) + ")");
}

void THistoryEditor::TakeResult() {
  const int i = ChosenEntry();
  if (i < 0) return;
  InsertAtCaret(QString::fromStdString(EntryResult(History()[size_t(i)])));
}

void THistoryEditor::CopyResult() {
  const int i =
      EditLineChosen() && newestSinceChoice_ && ShownCount() > 0 ? SourceRow(0) : ChosenEntry();
  if (i < 0) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(EntryResult(History()[size_t(i)])));
}

std::vector<int> THistoryEditor::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedIndexes())
    rows.push_back(shown_->mapToSource(index).row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void THistoryEditor::CopyEntries() {
  const std::vector<int> rows = SelectedRows();
  auto* mime = new QMimeData;
  mime->setText(QString::fromStdString(History().ClipboardText(rows)));
  mime->setHtml(QString::fromStdString(History().ClipboardHtml(rows)));
  QGuiApplication::clipboard()->setMimeData(mime);
}

void THistoryEditor::PasteEntries() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !mime->hasText()) return;
  const std::vector<int> selected = SelectedRows();
  // A text that is not ours is ignored without a word.
  History().Paste(mime->text().toStdString(), selected.empty() ? 0 : size_t(selected.front()));
}

void THistoryEditor::DeleteSelectedEntries() {
  const std::vector<int> selected = SelectedRows();
  if (selected.empty()) {
    list_->clearSelection();
    return;
  }
  // Counted in rows shown: the entry that takes the focused one's place there.
  const int focused = CurrentRow();
  History().Delete(selected, -1);
  list_->clearSelection();
  const int select = SelectionAfterDelete(focused, ShownCount());
  if (select >= 0) SetCurrentRow(select);
}

// The edit actions work on the edit line or the history list, whichever of
// the two last had the focus.
bool THistoryEditor::EditLineChosen() const {
  const QWidget* focused = edit_->window()->focusWidget();
  if (focused == edit_) return true;
  if (focused == list_) return false;
  return editChosen_;
}

// Gives the chosen control the focus back (from the menu bar, say), with the
// edit line's selection as it was, so that the action and the keys after it
// work there.
void THistoryEditor::FocusChosen(bool editLine) {
  QWidget* target = editLine ? static_cast<QWidget*>(edit_) : list_;
  if (target->hasFocus()) return;
  if (editLine) RestoreEditSelection();
  if (!QApplication::activePopupWidget()) target->setFocus(Qt::OtherFocusReason);
}

void THistoryEditor::Cut() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine) {
    edit_->cut();
    return;
  }
  CopyEntries();
  History().Delete(SelectedRows(), -1);
  list_->clearSelection();
}

void THistoryEditor::Copy() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine)
    edit_->copy();
  else
    CopyEntries();
}

void THistoryEditor::Paste() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (!editLine)
    PasteEntries();
  else if (!PasteLines(QClipboard::Clipboard))
    edit_->paste();
}

void THistoryEditor::SelectAll() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine)
    edit_->selectAll();
  else
    list_->selectAll();
}

void THistoryEditor::Delete() {
  const bool editLine = EditLineChosen();
  FocusChosen(editLine);
  if (editLine) {
    // The selection, or the character behind the caret; the caret stays.
    edit_->del();
    edit_->deselect();
  } else {
    DeleteSelectedEntries();
  }
}

void THistoryEditor::KeyPressed(QObject* receiver, const QKeyEvent* key) {
  if (receiver == edit_) {
    switch (key->key()) {
      case Qt::Key_Down:
        list_->setFocus();
        if (ShownCount() > 0) {
          list_->clearSelection();
          SetCurrentRow(0);
        }
        break;
      case Qt::Key_Up:
      case Qt::Key_PageUp:
        RecallInput(+1);
        break;
      case Qt::Key_PageDown:
        RecallInput(-1);
        break;
      default:
        break;
    }
  } else if (receiver == list_ && key->key() == Qt::Key_Up && CurrentRow() == 0) {
    list_->clearSelection();
    edit_->setFocus();
  }
}

// Steps through the input typed before (the history's expressions, newest
// first); stepping back past the newest brings the unfinished line back.
void THistoryEditor::RecallInput(int step) {
  const int target = recallIndex_ + step;
  if (target < -1 || target >= int(History().Count())) return;
  if (recallIndex_ == -1) recallDraft_ = edit_->text();
  recallIndex_ = target;
  edit_->setText(target == -1 ? recallDraft_
                              : QString::fromStdString(EntryExpression(History()[size_t(target)])));
}

bool THistoryEditor::PasteLines(QClipboard::Mode mode) {
  const QString text = QGuiApplication::clipboard()->text(mode);
  if (!text.contains('\n') && !text.contains('\r')) return false;
  const std::string raw = text.toStdString();
  std::vector<std::string> lines = PastedLines(raw);
  if (ParseClipboardText(raw)) {
    // Entries of ours: their expressions, never the marker line. One of
    // them pastes at the caret as a single line does.
    if (lines.size() == 1)
      edit_->insert(QString::fromStdString(lines.front()));
    else if (!lines.empty())
      EnterLines(std::move(lines));
    return true;
  }
  if (lines.size() < 2) return false;  // one line (or none) pastes as it always did
  // The first line joins what stands before the caret, the last what
  // stands behind the selection, as when typed there.
  const int start = edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition();
  const int end = edit_->hasSelectedText() ? edit_->selectionEnd() : start;
  lines.front().insert(0, edit_->text().left(start).toStdString());
  lines.back() += edit_->text().mid(end).toStdString();
  EnterLines(std::move(lines));
  return true;
}

void THistoryEditor::EnterLines(std::vector<std::string> lines) {
  for (const std::string& line : lines) {
    edit_->setText(QString::fromStdString(line));
    if (calculate_) calculate_();
  }
  // As after Enter: the last line, whole and selected.
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->selectAll();
}

QAction* EditMenuPasteItem(const QMenu* menu) {
  // Named since Qt 6.5; before, known by its caption alone.
  if (auto* named = menu->findChild<QAction*>("edit-paste")) return named;
  const QString caption = QLineEdit::tr("&Paste");
  for (QAction* a : menu->actions())
    if (a->text().section('\t', 0, 0) == caption) return a;
  return nullptr;
}

void THistoryEditor::ShowEditMenu(const QPoint& globalPos) {
  QMenu* menu = edit_->createStandardContextMenu();
  if (!menu) return;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (QAction* paste = EditMenuPasteItem(menu)) {
    disconnect(paste, &QAction::triggered, nullptr, nullptr);
    connect(paste, &QAction::triggered, this, [this] {
      if (!PasteLines(QClipboard::Clipboard)) edit_->paste();
    });
  }
  menu->popup(globalPos);
}

bool THistoryEditor::TypeIntoEditLine(const QKeyEvent* key) {
  // Ctrl, Alt and Meta make a key the list's (or the window's); AltGr, Shift
  // and the keypad still type characters.
  const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  const bool altGr = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ==
                     (Qt::ControlModifier | Qt::AltModifier);
  if ((key->modifiers() & command) && !altGr) return false;
  const QString text = key->text();
  if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
    return false;
  if (!edit_->isVisible() || !edit_->isEnabled()) return false;
  edit_->setFocus(Qt::OtherFocusReason);  // with the selection it had
  QKeyEvent typed(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                  key->nativeVirtualKey(), key->nativeModifiers(), text, key->isAutoRepeat(),
                  key->count());
  QCoreApplication::sendEvent(edit_, &typed);
  return true;
}
// clang-format off
std::vector<TActionRow> THistoryEditor::ActionRows() {
  const auto run = [this](void (THistoryEditor::*handler)()) { return [this, handler] { (this->*handler)(); }; };
  return {
      {"aCut", "Ausschneiden", "Edit", {QKeySequence("Ctrl+X")}, 2, run(&THistoryEditor::Cut)},
      {"aCopy", "Kopieren", "Edit", {QKeySequence("Ctrl+C")}, 3, run(&THistoryEditor::Copy)},
      {"aPaste", "Einfügen", "Edit", {QKeySequence("Ctrl+V")}, 4, run(&THistoryEditor::Paste)},
      {"aSelectAll", "Alles markieren", "Edit", {QKeySequence("Ctrl+A")}, -1, run(&THistoryEditor::SelectAll)},
      {"aDelete", "Löschen", "Edit", {QKeySequence(Qt::Key_Delete)}, 5, run(&THistoryEditor::Delete)},
      {"aGetExpr", "Ausdruck übernehmen", "Control", {QKeySequence("Ctrl+Ins")}, -1, run(&THistoryEditor::TakeExpression)},
      {"aGetRes", "Resultat übernehmen", "Control", {QKeySequence(Qt::Key_Insert)}, -1, run(&THistoryEditor::TakeResult)},
      {"aCopyResult", "Resultat kopieren", "Edit", {QKeySequence("Ctrl+Shift+C")}, -1, run(&THistoryEditor::CopyResult)},
  };
}
// clang-format on
