// Draws a history entry in two lines: the expression top left, the result
// right-aligned below it in italic green, and a rule on the item's last row.
#pragma once

#include <QStyledItemDelegate>

class THistoryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // 2 × H + 6, H the height of "Wg" in the font.
  static int ItemHeight(const QFont& font);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
