// Marks in an edit line that change neither its text nor its caret: ranges
// drawn in a format of their own, as an input method draws what it composes.
#pragma once

#include <QList>

class QLineEdit;

struct TEditLineMark {
  enum Kind { Error, Bracket };
  int Start = 0;  // QString positions in the edit line's text
  int Length = 0;
  Kind Type = Error;
  bool operator==(const TEditLineMark&) const = default;
};

// Shows exactly these marks (none: clears them). Text, caret, selection and
// undo history stay as they are.
void SetEditLineMarks(QLineEdit* edit, const QList<TEditLineMark>& marks);
// The marks last set on edit.
QList<TEditLineMark> EditLineMarks(const QLineEdit* edit);
