#include "CompletionPopup.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>

#include "Calculator.h"
#include "LanguageFollower.h"

namespace {

constexpr int kMaxRows = 8;
constexpr int kSecondaryRole = Qt::UserRole;  // description and value, right-aligned

// Name or pattern on the left, description and value right-aligned and
// dimmed beside it.
class TCompletionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString secondary = index.data(kSecondaryRole).toString();
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect r = opt.rect.adjusted(kPad, 0, -kPad, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    const QString main = index.data(Qt::DisplayRole).toString();
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, main);
    const int mainWidth = opt.fontMetrics.horizontalAdvance(main) + kGap;
    if (!secondary.isEmpty() && r.width() > mainWidth) {
      QColor dim = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
      dim.setAlphaF(0.6f);
      painter->setPen(dim);
      const QRect rest = r.adjusted(mainWidth, 0, 0, 0);
      painter->drawText(rest, Qt::AlignRight | Qt::AlignVCenter,
                        opt.fontMetrics.elidedText(secondary, Qt::ElideRight, rest.width()));
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(Width(option.fontMetrics, index.data(Qt::DisplayRole).toString(),
                        index.data(kSecondaryRole).toString()));
    return size;
  }

  // The width a row needs to show both texts whole.
  static int Width(const QFontMetrics& fm, const QString& main, const QString& secondary) {
    // One pad more than drawn: whole-pixel widths must not make the
    // painter elide the text they were measured for.
    int width = 3 * kPad + fm.horizontalAdvance(main);
    if (!secondary.isEmpty()) width += kGap + fm.horizontalAdvance(secondary);
    return width;
  }

 private:
  static constexpr int kPad = 4;
  static constexpr int kGap = 24;
};

// What the list shows beside the name: a function's catalog caption where it
// says more than the pattern, a constant's caption and value, a variable's value.
QString Secondary(const TCompletionItem& item) {
  QStringList parts;
  if (!item.Description.empty() && item.Description != item.Text)
    parts << QString::fromStdString(item.Description);
  if (!item.Value.empty()) parts << QString::fromStdString(item.Value);
  return parts.join("   ");
}

// Keys whose change of the line is none of the user's typing: the recall of
// earlier input, taking an entry (Ins), calculating. Such a change closes
// the list and never opens it.
bool IsCommandKey(const QKeyEvent* key) {
  switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return true;
    default:
      return false;
  }
}

// Byte offset in the UTF-8 form of text for a position in it, and back.
size_t Utf8Offset(const QString& text, int position) {
  return size_t(text.left(position).toUtf8().size());
}
int TextPosition(const std::string& utf8, size_t offset) {
  return int(QString::fromUtf8(utf8.data(), qsizetype(std::min(offset, utf8.size()))).size());
}

}  // namespace

TCompletionPopup::TCompletionPopup(QLineEdit* edit, TCalculator& calc, QMenu* catalog,
                                   QAction* extendedSwitch, QAction* onSwitch)
    : QObject(edit), edit_(edit), calc_(calc), catalog_(catalog), onSwitch_(onSwitch) {
  setObjectName("CompletionPopup");
  SetCompletionMessages(calc_.MessageTable);

  list_ = new QListWidget(edit->parentWidget());
  list_->setObjectName("lbCompletion");
  list_->setFocusPolicy(Qt::NoFocus);  // the typing goes on in the edit line
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setUniformItemSizes(true);
  list_->setItemDelegate(new TCompletionDelegate(list_));
  FollowLanguage(list_, [this] {
    list_->setAccessibleName(
        QString::fromStdString(calc_.MessageTable.GetMessageText(kCompletionListKey)));
  });
  list_->hide();
  // Accepted once the view has finished with the click: accepting empties it.
  connect(list_, &QListWidget::clicked, this, [this](const QModelIndex& index) {
    const int row = index.row();
    QTimer::singleShot(0, this, [this, row] {
      if (IsOpen()) Accept(row);
    });
  });

  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (accepting_) return;
    if (commandKey_)
      Close();
    else
      Update();
  });
  // The caret moved away from the word's end, or text was selected: the
  // word the list was for is no longer being typed.
  connect(edit_, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
    if (!accepting_ && IsOpen() && Utf8Offset(edit_->text(), now) != shown_.Word.End) Close();
  });
  connect(edit_, &QLineEdit::selectionChanged, this, [this] {
    if (!accepting_ && IsOpen() && edit_->hasSelectedText()) Close();
  });
  if (extendedSwitch) {
    // The option's handler runs on triggered, connected before this; a
    // change made without it (the settings) is seen once it has run.
    connect(extendedSwitch, &QAction::triggered, this, [this] { Refresh(); });
    connect(extendedSwitch, &QAction::toggled, this,
            [this] { QTimer::singleShot(0, this, [this] { Refresh(); }); });
  }
  if (onSwitch)
    connect(onSwitch, &QAction::toggled, this, [this](bool on) {
      if (!on) Close();
    });
  // Application-wide: the window's own key hook (recall on Up, the jump to
  // the history on Down) sees the edit line's keys before its filters do.
  qApp->installEventFilter(this);
}

TCompletionPopup::~TCompletionPopup() {
  qApp->removeEventFilter(this);
}

bool TCompletionPopup::IsOpen() const {
  return list_ && !list_->isHidden();
}

bool TCompletionPopup::MayOpen() const {
  const QWidget* window = edit_->window();
  return list_ && (!onSwitch_ || onSwitch_->isChecked()) && window->isVisible() &&
         !window->isMinimized() && edit_->isVisible() && edit_->isEnabled() &&
         !edit_->hasSelectedText();
}

void TCompletionPopup::Update() {
  if (!MayOpen()) {
    Close();
    return;
  }
  const QString text = edit_->text();
  const std::string utf8 = text.toStdString();
  const size_t caret = Utf8Offset(text, edit_->cursorPosition());
  const std::optional<TCompletionWord> word = CompletionWord(utf8, caret);
  if (!word || (dismissedAt_ && *dismissedAt_ != word->Start)) dismissedAt_.reset();
  if (dismissedAt_) {
    Close();
    return;
  }
  TCompletionSources sources;
  sources.Parser = &calc_.pParser;
  sources.Vars = &calc_.Vars;
  sources.DecimalSeparator = calc_.Regional.DecimalSeparator;
  sources.Caption = [this](const TCatalogItem& item) {
    // The menu's caption, as a language package left it.
    if (catalog_)
      if (const auto* a = catalog_->findChild<QAction*>(item.Name); a && !a->text().isEmpty())
        return a->text().toStdString();
    return std::string(item.Caption);
  };
  TCompletion completion = Complete(utf8, caret, sources);
  if (completion.Items.empty()) {
    Close();
    return;
  }
  Show(std::move(completion));
}

void TCompletionPopup::Refresh() {
  if (!IsOpen()) return;
  const int row = ChosenRow();
  const std::string chosen = row >= 0 ? shown_.Items[size_t(row)].Name : std::string();
  Update();
  if (!IsOpen() || chosen.empty()) return;
  for (size_t i = 0; i < shown_.Items.size(); ++i)
    if (shown_.Items[i].Name == chosen) list_->setCurrentRow(int(i));
}

void TCompletionPopup::Show(TCompletion completion) {
  shown_ = std::move(completion);
  list_->clear();
  for (const TCompletionItem& c : shown_.Items) {
    auto* item = new QListWidgetItem(QString::fromStdString(c.Text), list_);
    const QString secondary = Secondary(c);
    item->setData(kSecondaryRole, secondary);
    item->setData(Qt::AccessibleDescriptionRole, secondary);
  }
  list_->selectionModel()->clear();  // nothing chosen until the user chooses
  // Read each time: a language package may have changed it since.
  list_->setAccessibleName(
      QString::fromStdString(calc_.MessageTable.GetMessageText(kCompletionListKey)));
  Place();
  list_->raise();
  list_->show();
  // Ahead of every other application-wide filter while the list shows.
  qApp->installEventFilter(this);
}

void TCompletionPopup::Place() {
  const QWidget* panel = list_->parentWidget();
  const QRect e = edit_->geometry();
  const int rows = std::min(list_->count(), kMaxRows);
  const int frame = 2 * list_->frameWidth();
  const int rowHeight = std::max(1, list_->sizeHintForRow(0));
  const int top = e.bottom() + 1;
  const int room = std::max(rowHeight + frame, panel->height() - top - 2);
  const int height = std::min(rows * rowHeight + frame, room);
  int width = 0;
  for (int i = 0; i < list_->count(); ++i)
    width = std::max(width,
                     TCompletionDelegate::Width(list_->fontMetrics(), list_->item(i)->text(),
                                                list_->item(i)->data(kSecondaryRole).toString()));
  width += frame;
  if (list_->count() * rowHeight + frame > height)
    width += list_->verticalScrollBar()->sizeHint().width();
  const int left = e.left();
  const int widest = std::max(1, panel->width() - left - 2);
  width = std::clamp(width, std::min(e.width() / 2, widest), widest);
  list_->setGeometry(left, top, width, height);
}

void TCompletionPopup::Close() {
  if (!list_) return;
  list_->hide();
  list_->clear();  // a reader walking the window finds no stale rows
  shown_ = {};
}

int TCompletionPopup::ChosenRow() const {
  const QListWidgetItem* current = list_->currentItem();
  return current && current->isSelected() ? list_->row(current) : -1;
}

void TCompletionPopup::Choose(int step) {
  // The rows and "nothing chosen" form one ring: Down from nothing chooses
  // the first, Up from the first chooses nothing again.
  const int states = list_->count() + 1;
  const int state = ((ChosenRow() + 1 + step) % states + states) % states;
  if (state == 0) {
    list_->selectionModel()->clear();
  } else {
    list_->setCurrentRow(state - 1);
    list_->scrollToItem(list_->currentItem());
  }
}

void TCompletionPopup::Accept(int row) {
  if (row < 0 || size_t(row) >= shown_.Items.size()) return;
  const TCompletionItem item = shown_.Items[size_t(row)];
  const TCompletionWord word = shown_.Word;
  const QString text = edit_->text();
  const std::string utf8 = text.toStdString();
  const TCompletionResult result = AcceptCompletion(utf8, word, item);
  // What replaces the word, through the edit line's own editing, so that
  // undo takes it back.
  const size_t inserted = result.Text.size() - (utf8.size() - (word.End - word.Start));
  const int start = TextPosition(utf8, word.Start);
  accepting_ = true;
  edit_->setSelection(start, TextPosition(utf8, word.End) - start);
  edit_->insert(QString::fromStdString(result.Text.substr(word.Start, inserted)));
  edit_->setCursorPosition(TextPosition(result.Text, result.Caret));
  accepting_ = false;
  Close();
}

bool TCompletionPopup::ListKey(QKeyEvent* key, bool shortcutOverride) {
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return false;
  const int k = key->key();
  const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
  if (k != Qt::Key_Up && k != Qt::Key_Down && k != Qt::Key_Tab && k != Qt::Key_Escape && !enter)
    return false;
  if (enter && ChosenRow() < 0) {
    // Nothing chosen: the list goes, and the same key calculates.
    Close();
    return false;
  }
  if (shortcutOverride) {
    key->accept();  // the edit line's key, not a window shortcut's
    return true;
  }
  if (k == Qt::Key_Up || k == Qt::Key_Down) {
    Choose(k == Qt::Key_Down ? 1 : -1);
  } else if (k == Qt::Key_Escape) {
    dismissedAt_ = shown_.Word.Start;
    Close();
  } else {
    Accept(k == Qt::Key_Tab ? std::max(ChosenRow(), 0) : ChosenRow());
  }
  return true;
}

bool TCompletionPopup::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      if (watched == edit_) {
        auto* key = static_cast<QKeyEvent*>(event);
        commandKey_ = IsCommandKey(key);
        if (IsOpen() && ListKey(key, event->type() == QEvent::ShortcutOverride)) return true;
      }
      break;
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
      if (watched == edit_) commandKey_ = false;
      break;
    case QEvent::FocusOut:
      if (watched == edit_) Close();
      break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      if (watched == edit_ || watched == edit_->window()) Close();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      if (watched == edit_ && IsOpen()) Place();
      break;
    default:
      break;
  }
  return false;
}
