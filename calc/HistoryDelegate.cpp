#include "HistoryDelegate.h"

#include <QPainter>

#include "HistoryEntry.h"

namespace {
int TextHeight(const QFont& font) { return QFontMetrics(font).height(); }
}  // namespace

int THistoryDelegate::ItemHeight(const QFont& font) { return 2 * TextHeight(font) + 6; }

void THistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect rect = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& pal = option.palette;
  const std::string entry = index.data(Qt::DisplayRole).toString().toStdString();

  painter->save();
  painter->fillRect(rect, selected ? pal.highlight() : pal.base());

  QFont font = option.font;
  painter->setFont(font);
  const int h = TextHeight(font);
  painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
  const QFontMetrics fm(font);
  painter->drawText(rect.left() + 8, rect.top() + 1 + fm.ascent(),
                    QString::fromStdString(EntryExpression(entry)));

  font.setItalic(true);
  painter->setFont(font);
  const QFontMetrics fmi(font);
  painter->setPen(selected ? pal.highlightedText().color() : QColor(0, 128, 0));
  const QString result = QString::fromStdString(EntryResult(entry));
  // rect.right() is the last pixel column; the right edge lies one further.
  const int right = rect.right() + 1;
  painter->drawText(right - fmi.horizontalAdvance(result) - 8, rect.top() + h + 3 + fmi.ascent(),
                    result);

  const int y = rect.top() + h + TextHeight(font) + 5;
  painter->setPen(QPen(Qt::black, 1));
  painter->drawLine(0, y, rect.right(), y);
  painter->restore();
}

QSize THistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The list stretches every entry to its visible width but never shrinks
  // one, so an entry asks for no width of its own: a width taken from the
  // list would outlast a scroll bar that comes and narrows it.
  return QSize(1, ItemHeight(option.font));
}
