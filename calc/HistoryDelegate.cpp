#include "HistoryDelegate.h"

#include <QPainter>
#include <QStringView>
#include <cmath>

#include "HistoryModel.h"

namespace {
int TextHeight(const QFont& font) {
  return QFontMetrics(font).height();
}

// The text as it fits into width pixels: whole when it fits, else cut with
// an ellipsis. Only a prefix of about one character per pixel can show, so
// the work does not grow with the text beyond that.
QString Fitted(QStringView text, const QFontMetrics& metrics, int width) {
  qsizetype n = std::min<qsizetype>(text.size(), std::max(width, 0) + 2);
  if (n < text.size() && n > 0 && text[n - 1].isHighSurrogate()) --n;
  QString shown = text.left(n).toString();
  if (n < text.size()) shown += QChar(0x2026);  // cut here even if the rest were narrow
  return metrics.elidedText(shown, Qt::ElideRight, std::max(width, 0));
}

// The exponent a result ends with ("E17", "E-5"), else empty.
QStringView ExponentOf(QStringView text) {
  const qsizetype e = text.lastIndexOf(u'E');
  if (e <= 0) return {};
  qsizetype digits = e + 1;
  if (digits < text.size() && (text[digits] == u'+' || text[digits] == u'-')) ++digits;
  if (digits == text.size()) return {};
  for (qsizetype i = digits; i < text.size(); ++i)
    if (!text[i].isDigit()) return {};
  if (!text[e - 1].isDigit()) return {};
  return text.mid(e);
}

// A result as it fits: whole when it does, else shortened in the middle so
// that what shows is never a different number: sign, first digits and the
// whole exponent stay; any other text keeps its start and its end.
QString FittedResult(QStringView text, const QFontMetrics& metrics, int width) {
  width = std::max(width, 0);
  if (text.size() <= width + 2 && metrics.horizontalAdvance(text.toString()) <= width)
    return text.toString();
  if (const QStringView exponent = ExponentOf(text); !exponent.isEmpty()) {
    const QString tail = exponent.toString();
    const QStringView mantissa = text.left(text.size() - exponent.size());
    QString head = Fitted(mantissa, metrics, width - metrics.horizontalAdvance(tail));
    if (!head.endsWith(QChar(0x2026))) head += QChar(0x2026);
    return head + tail;
  }
  // Only about one character per pixel can show at either end.
  const qsizetype keep = width + 2;
  QString shown = text.toString();
  if (text.size() > 2 * keep) {
    QStringView head = text.left(keep), tail = text.right(keep);
    if (head.back().isHighSurrogate()) head.chop(1);
    if (tail.front().isLowSurrogate()) tail = tail.mid(1);
    shown = head.toString() + QChar(0x2026) + tail.toString();
  }
  return metrics.elidedText(shown, Qt::ElideMiddle, width);
}

// Relative luminance and contrast ratio as the web's accessibility
// guidelines define them.
double Luminance(const QColor& c) {
  const auto linear = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const QColor kResultGreen(0, 128, 0);

// Dark: light text would stand out more on it than black text.
bool IsDark(const QColor& base) {
  return Contrast(base, Qt::white) > Contrast(base, Qt::black);
}

// The green's contrast on white, about 5.1:1, which both colours keep on a
// dark base.
double TargetContrast() {
  return Contrast(kResultGreen, Qt::white);
}
}  // namespace

int THistoryDelegate::ItemHeight(const QFont& font) {
  return 2 * TextHeight(font) + 6;
}

QColor THistoryDelegate::ResultColor(const QColor& base) {
  if (!IsDark(base)) return kResultGreen;
  // Lighter greens first, then toward white when even pure green is too dark.
  for (int step = 128; step < 255 + 255; ++step) {
    const QColor c = step <= 255 ? QColor(0, step, 0) : QColor(step - 255, 255, step - 255);
    if (Contrast(c, base) >= TargetContrast()) return c;
  }
  return Qt::white;
}

QColor THistoryDelegate::RuleColor(const QColor& base) {
  if (!IsDark(base)) return Qt::black;
  for (int level = 0; level < 255; ++level) {
    const QColor c(level, level, level);
    if (Luminance(c) > Luminance(base) && Contrast(c, base) >= TargetContrast()) return c;
  }
  return Qt::white;
}

QString THistoryDelegate::ShownResult(const QString& result, const QFont& font, int width) {
  return FittedResult(result, QFontMetrics(font), width);
}

void THistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QRect rect = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette& pal = option.palette;
  const QString expression = index.data(THistoryModel::ExpressionRole).toString();
  const QString result = index.data(THistoryModel::ResultRole).toString();
  const QColor base = pal.base().color();

  painter->save();
  painter->fillRect(rect, selected ? pal.highlight() : pal.base());

  QFont font = option.font;
  painter->setFont(font);
  const int h = TextHeight(font);
  painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
  const QFontMetrics fm(font);
  // The expression may run to the item's right edge.
  painter->drawText(rect.left() + 8, rect.top() + 1 + fm.ascent(),
                    Fitted(expression, fm, rect.width() - 8));

  font.setItalic(true);
  painter->setFont(font);
  const QFontMetrics fmi(font);
  painter->setPen(selected ? pal.highlightedText().color() : ResultColor(base));
  // The result keeps 8 pixels to either side; one too wide starts at the left.
  const QString shown = ShownResult(result, font, rect.width() - 16);
  // rect.right() is the last pixel column; the right edge lies one further.
  const int right = rect.right() + 1;
  painter->drawText(right - fmi.horizontalAdvance(shown) - 8, rect.top() + h + 3 + fmi.ascent(),
                    shown);

  const int y = rect.top() + h + TextHeight(font) + 5;
  painter->setPen(QPen(RuleColor(base), 1));
  painter->drawLine(0, y, rect.right(), y);
  painter->restore();
}

QSize THistoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The list stretches every entry to its visible width but never shrinks
  // one, so an entry asks for no width of its own: a width taken from the
  // list would outlast a scroll bar that comes and narrows it.
  return QSize(1, ItemHeight(option.font));
}
