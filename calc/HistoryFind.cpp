/*
 * Builds the find bar: a search line and a match count side by side, hidden until Open. Typing
 * passes the text to the filter the bar owns. The count reads the filter's row count and follows
 * its row and reset signals. It is refreshed only while the bar is visible, so Open refreshes it
 * after showing. The line's event filter turns Enter, Down and Esc into moves between the bar and
 * the list.
 */
#include "HistoryFind.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

#include "HistoryModel.h"
#include "LanguageFollower.h"
#include "WindowTexts.h"

THistoryFind::THistoryFind(QListView* list, QWidget* parent, const TMessageTable* messages)
    : QWidget(parent), list_(list), messages_(messages), filter_(new THistoryFilter(this)) {
  setObjectName("fldFind");
  ebFind = new QLineEdit(this);
  ebFind->setObjectName("ebFind");
  ebFind->installEventFilter(this);
  lblFindCount = new QLabel(this);
  lblFindCount->setObjectName("lblFindCount");
  FollowLanguage(this, [this] {
    const QString text = Text("FindText");
    ebFind->setPlaceholderText(text);
    ebFind->setAccessibleName(text);
    UpdateCount();
  });
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ebFind, 1);
  layout->addWidget(lblFindCount);
  connect(ebFind, &QLineEdit::textChanged, this, [this](const QString& text) {
    filter_->SetText(text);
    UpdateCount();
  });
  // The count follows entries added or removed while the bar is open.
  connect(filter_, &QAbstractItemModel::rowsInserted, this, &THistoryFind::UpdateCount);
  connect(filter_, &QAbstractItemModel::rowsRemoved, this, &THistoryFind::UpdateCount);
  connect(filter_, &QAbstractItemModel::modelReset, this, &THistoryFind::UpdateCount);
  hide();
}

void THistoryFind::UpdateCount() {
  if (isVisible()) lblFindCount->setText(Text("FindCount", {std::to_string(filter_->rowCount())}));
}

QString THistoryFind::Text(const char* key, const std::vector<std::string>& args) const {
  // Without a table, a default-constructed one supplies the texts.
  return QString::fromStdString(WindowText(messages_ ? *messages_ : TMessageTable(), key, args));
}

void THistoryFind::Open() {
  show();
  UpdateCount();
  ebFind->setFocus(Qt::ShortcutFocusReason);
  ebFind->selectAll();
}

void THistoryFind::Close() {
  // Clearing a non-empty line fires textChanged while the bar is still visible, so the filter
  // shows every entry again and the count follows before the bar hides.
  ebFind->clear();
  hide();
  list_->setFocus(Qt::OtherFocusReason);
}

int THistoryFind::UsedHeight() const {
  return isVisible() ? sizeHint().height() : 0;
}

// Enter and Down go from the search line to the first entry shown: Enter would
// otherwise reach the window's shortcut and calculate the hidden edit line.
bool THistoryFind::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ebFind) return QWidget::eventFilter(watched, event);
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad modifier is ignored, so the keypad's Enter counts as plain; any other modifier
  // leaves the key to the line.
  const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool toList = plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                                key->key() == Qt::Key_Down);
  if (event->type() == QEvent::ShortcutOverride) {
    if (toList) event->accept();  // the key comes here as a key press, not as the shortcut
    return false;
  }
  // Esc closes the bar whatever modifiers are held.
  if (key->key() == Qt::Key_Escape) {
    Close();
    return true;
  }
  if (toList) {
    FocusFirstShown();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void THistoryFind::FocusFirstShown() {
  // The list's own model is asked, so row 0 is the first row the list shows.
  const QModelIndex first = list_->model()->index(0, 0);
  if (!first.isValid()) return;  // nothing shown: the line keeps the focus
  list_->setCurrentIndex(first);
  list_->setFocus(Qt::OtherFocusReason);
}

std::vector<TActionRow> THistoryFind::ActionRows() {
  return {{"aFind", "Suchen", "Edit", {QKeySequence("Ctrl+F")}, -1, [this] { Open(); }}};
}
