// Draws a history entry in two lines from the model's expression and result
// roles: the expression top left, the result right-aligned below it in
// italic green, and a rule on the item's last row.
// Texts wider than the item are cut with an ellipsis, so that painting an
// entry costs the same whatever its length.
#pragma once

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

class THistoryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // 2 × H + 6, H the height of "Wg" in the font.
  static int ItemHeight(const QFont& font);

  // The result text's colour and the rule's on a list of this base colour:
  // green (0, 128, 0) and black on a light one; on a dark one, a lighter
  // green and a grey with the contrast the green has on white.
  static QColor ResultColor(const QColor& base);
  static QColor RuleColor(const QColor& base);

  // The result as a row width pixels wide shows it in font: whole when it
  // fits, else shortened in the middle, a number keeping its exponent.
  static QString ShownResult(const QString& result, const QFont& font, int width);

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
