#include "EditLineMarks.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>

namespace {

constexpr char kMarksProperty[] = "kvEditLineMarks";

QTextCharFormat FormatOf(TEditLineMark::Kind kind, const QLineEdit* edit) {
  QTextCharFormat format;
  if (kind == TEditLineMark::Error) {
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(Qt::red);
  } else {
    // A background, not bold: the text must not move under the caret.
    QColor back = edit->palette().color(QPalette::Highlight);
    back.setAlpha(80);
    format.setBackground(back);
  }
  return format;
}

}  // namespace

Q_DECLARE_METATYPE(QList<TEditLineMark>)

QList<TEditLineMark> EditLineMarks(const QLineEdit* edit) {
  return edit->property(kMarksProperty).value<QList<TEditLineMark>>();
}

void SetEditLineMarks(QLineEdit* edit, const QList<TEditLineMark>& marks) {
  const QList<TEditLineMark> before = EditLineMarks(edit);
  // Nothing to clear: no event, so an input method's own composing stays.
  if (marks.isEmpty() && before.isEmpty()) return;
  edit->setProperty(kMarksProperty, QVariant::fromValue(marks));
  // The line draws an input method's formats relative to the caret.
  const int caret = edit->cursorPosition();
  QList<QInputMethodEvent::Attribute> attributes;
  for (const TEditLineMark& mark : marks) {
    const int start = qBound(0, mark.Start, int(edit->text().size()));
    const int length = qBound(0, mark.Length, int(edit->text().size()) - start);
    if (length > 0)
      attributes.append(
          {QInputMethodEvent::TextFormat, start - caret, length, FormatOf(mark.Type, edit)});
  }
  QInputMethodEvent event(QString(), attributes);
  QCoreApplication::sendEvent(edit, &event);
}
