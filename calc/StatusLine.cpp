/*
 * Builds the window's status bar: a preview label and two indicator buttons for the angle unit and
 * the extended functions. Each edit, toggle or history change goes through Schedule, which either
 * calls RefreshNow at once or restarts the pause timer that calls it later. RefreshNow asks the
 * previewer, and ShowPreview keeps the result in shown_, colours the label and calls UpdateMarks.
 * UpdateMarks turns the result's UTF-8 byte offsets into marks in the edit line. The button texts
 * are rebuilt from the message table at each schedule, refresh and visibility change.
 */
#include "StatusLine.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <QToolButton>

#include "ActionRegistry.h"
#include "Calculator.h"
#include "EditLineMarks.h"
#include "LanguageFollower.h"
#include "WindowTexts.h"

namespace {

// Byte offsets of the UTF-8 text and the edit line's QString positions.
int ToPosition(const std::string& utf8, size_t offset) {
  // Decodes the first offset bytes, clamped to the text's length, and counts UTF-16 units. For
  // example, in "ä+" the offset 2 gives 1, since ä takes two bytes.
  return int(QString::fromUtf8(utf8.data(), qsizetype(std::min(offset, utf8.size()))).size());
}
size_t ToOffset(const QString& text, int position) {
  // Works the other way: the UTF-8 length of the first position characters, so position 1 of "ä+"
  // gives 2.
  return size_t(text.left(position).toUtf8().size());
}

QToolButton* Indicator(QWidget* parent, const char* name, QAction* action) {
  // The button only forwards clicks to the action; its text and tool tip are set by ShowOptions.
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  // The Options menu reaches the same switches by keyboard; typing keeps the focus.
  button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
  return button;
}

}  // namespace

TStatusLine::TStatusLine(QMainWindow* window, TCalculator& calc, QLineEdit* edit,
                         const TActionRegistry& actions, QAbstractItemModel* history)
    : QStatusBar(window), calc_(calc), edit_(edit), actions_(actions), previewer_(calc) {
  setObjectName("sbStatus");
  setAccessibleName("Status");
  setSizeGripEnabled(false);

  lblPreview = new QLabel(this);
  lblPreview->setObjectName("lblPreview");
  lblPreview->setTextFormat(Qt::PlainText);
  // A fixed name, the text as description: a screen reader reads it when
  // asked, without a changed name to announce at every key.
  FollowLanguage(lblPreview, [this] {
    lblPreview->setAccessibleName(
        QString::fromStdString(WindowText(calc_.MessageTable, "AccPreview")));
  });
  // Ignored width with no minimum lets a long preview be cut instead of widening the window; the
  // tool tip set in ShowPreview still holds the full text.
  lblPreview->setMinimumWidth(0);
  lblPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  addWidget(lblPreview, 1);
  btnExtended = Indicator(this, "btnExtended", actions.Action("aExtended"));
  addPermanentWidget(btnExtended);
  btnAngleUnit = Indicator(this, "btnAngleUnit", actions.Action("aDegrees"));
  addPermanentWidget(btnAngleUnit);

  // Single shot, and restarted by every key on a long text, so it fires kPauseMs after the last
  // one.
  pause_ = new QTimer(this);
  pause_->setSingleShot(true);
  pause_->setInterval(kPauseMs);
  connect(pause_, &QTimer::timeout, this, [this] { RefreshNow(); });

  // A change of text drops any message the bar is showing before the preview is worked out again.
  connect(edit, &QLineEdit::textChanged, this, [this] { TextChanged(); });
  connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { UpdateMarks(); });
  // Toggled also when the settings set them; triggered after the handler
  // has told the calculator.
  for (const char* name : {"aExtended", "aDegrees"}) {
    connect(actions.Action(name), &QAction::toggled, this, [this] { Schedule(); });
    connect(actions.Action(name), &QAction::triggered, this, [this] { Schedule(); });
  }
  connect(actions.Action("aPreview"), &QAction::toggled, this, [this] {
    UpdateVisibility();
    if (actions_.Action("aPreview")->isChecked())
      Schedule();
    else
      RefreshNow();  // clears the text and the marks
  });
  // An import notice shows the bar for a while; afterwards the option rules again.
  connect(this, &QStatusBar::messageChanged, this, [this] { UpdateVisibility(); });
  if (history) {
    connect(history, &QAbstractItemModel::rowsInserted, this, [this] { Schedule(); });
    connect(history, &QAbstractItemModel::modelReset, this, [this] { Schedule(); });
  }

  window->setStatusBar(this);
  ShowOptions();
  UpdateVisibility();
}

void TStatusLine::TextChanged() {
  clearMessage();
  Schedule();
}

void TStatusLine::Schedule() {
  ShowOptions();
  if (!actions_.Action("aPreview")->isChecked()) return;
  const qsizetype length = edit_->text().size();
  // The length is counted in UTF-16 units of the edit text, not in UTF-8 bytes.
  if (size_t(length) <= kPreviewAtOnceLength) {
    pause_->stop();
    RefreshNow();
    return;
  }
  // A long text may compile for a while: only once typing pauses, and the
  // old result is no longer what Enter gives.
  pause_->start();
  // Skipped replaces the stale result, so its error mark also disappears until the timer fires.
  ShowPreview({TPreviewKind::Skipped, PreviewMessage(calc_.MessageTable, "PreviewSkipped"), 0, 0});
}

void TStatusLine::RefreshNow() {
  pause_->stop();
  ShowOptions();  // a language package may have changed their texts
  if (!actions_.Action("aPreview")->isChecked()) {
    ShowPreview({});
    return;
  }
  ShowPreview(previewer_.Preview(edit_->text().toStdString()));
}

void TStatusLine::ShowPreview(const TPreview& preview) {
  shown_ = preview;
  const QString text = QString::fromStdString(preview.Text);
  // Compared first, so that an unchanged preview does not set the same text, description and tool
  // tip again.
  if (lblPreview->text() != text) {
    lblPreview->setText(text);
    lblPreview->setAccessibleDescription(text);
    lblPreview->setToolTip(text);
  }
  // Errors and hints are red and other results green; commands, random results and skipped
  // previews take the bar's own text colour instead.
  const bool problem = preview.Kind == TPreviewKind::Error || preview.Kind == TPreviewKind::Hint;
  QPalette palette = lblPreview->palette();
  palette.setColor(QPalette::WindowText, problem ? QColor(160, 0, 0) : QColor(0, 128, 0));
  if (preview.Kind == TPreviewKind::Command || preview.Kind == TPreviewKind::Random ||
      preview.Kind == TPreviewKind::Skipped)
    palette.setColor(QPalette::WindowText, this->palette().color(QPalette::WindowText));
  lblPreview->setPalette(palette);
  UpdateMarks();
}

void TStatusLine::ShowOptions() {
  const bool degrees = actions_.Action("aDegrees")->isChecked();
  btnAngleUnit->setText(QString::fromStdString(
      PreviewMessage(calc_.MessageTable, degrees ? "AngleDegrees" : "AngleRadians")));
  btnAngleUnit->setToolTip(QString(actions_.Action("aDegrees")->text()).remove('&'));
  btnExtended->setText(
      QString::fromStdString(PreviewMessage(calc_.MessageTable, "FunctionsExtended")));
  btnExtended->setToolTip(QString(actions_.Action("aExtended")->text()).remove('&'));
  btnExtended->setVisible(actions_.Action("aExtended")->isChecked());
}

void TStatusLine::UpdateMarks() {
  QList<TEditLineMark> marks;
  if (actions_.Action("aPreview")->isChecked()) {
    const QString text = edit_->text();
    const std::string utf8 = text.toStdString();
    // The offsets may come from an older text. With ErrorStart 3, ErrorLength 2 and a text of 4
    // bytes, the end 5 lies beyond it, so no mark is made.
    if (shown_.ErrorLength > 0 && shown_.ErrorStart + shown_.ErrorLength <= utf8.size()) {
      const int start = ToPosition(utf8, shown_.ErrorStart);
      marks.append({start, ToPosition(utf8, shown_.ErrorStart + shown_.ErrorLength) - start,
                    TEditLineMark::Error});
    }
    // BracketPair works in byte offsets from the caret; each bracket found is marked one character
    // wide.
    if (const auto pair = BracketPair(utf8, ToOffset(text, edit_->cursorPosition()))) {
      marks.append({ToPosition(utf8, pair->first), 1, TEditLineMark::Bracket});
      marks.append({ToPosition(utf8, pair->second), 1, TEditLineMark::Bracket});
    }
  }
  // With the preview off the list stays empty, which clears the marks left in the edit line.
  SetEditLineMarks(edit_, marks);
}

void TStatusLine::UpdateVisibility() {
  // A message, such as the import notice, keeps the bar shown even while aPreview is off.
  setVisible(actions_.Action("aPreview")->isChecked() || !currentMessage().isEmpty());
  ShowOptions();
}
