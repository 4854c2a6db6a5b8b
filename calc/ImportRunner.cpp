#include "ImportRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>

#include "Calculator.h"
#include "WindowTexts.h"

namespace {

QString Message(const TMessageTable& messages, std::string_view key,
                const std::vector<std::string>& args = {}) {
  return QString::fromStdString(WindowText(messages, key, args));
}

QString Message(const TCalculator& calc, std::string_view key,
                const std::vector<std::string>& args = {}) {
  return Message(calc.MessageTable, key, args);
}

// The lines of the guarded commands, as many as a box can show.
std::string GuardedList(const TImportSource& source, const std::vector<size_t>& guarded,
                        const TMessageTable& messages) {
  constexpr size_t kShown = 10;
  constexpr size_t kLineLength = 80;
  std::string list;
  for (size_t i = 0; i < std::min(kShown, guarded.size()); ++i) {
    const auto& [number, line] = source.Lines[guarded[i]];
    std::string shown = line.size() > kLineLength ? line.substr(0, kLineLength) + "..." : line;
    list += WindowText(messages, "ImportLine", {std::to_string(number), shown}) + "\n";
  }
  if (guarded.size() > kShown)
    list += WindowText(messages, "ImportMore", {std::to_string(guarded.size() - kShown)}) + "\n";
  return list;
}

// Time between two looks at the event loop: short enough for the window to
// repaint and for a session-end signal to be heard at once.
constexpr qint64 kStepMs = 50;
// Lines between two looks at the clock.
constexpr size_t kLinesPerCheck = 64;

}  // namespace

std::optional<TImportMode> AskImportModeBox(QWidget* parent, const TMessageTable& messages) {
  // The question's text names the answers, so they are in its language
  // whatever language Qt's own buttons have.
  QMessageBox box(QMessageBox::Question, Message(messages, "ImportTitle"),
                  Message(messages, "ImportQuestion"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
  box.setObjectName("ImportMode");
  box.button(QMessageBox::Yes)->setText(Message(messages, "ImportYes"));
  box.button(QMessageBox::No)->setText(Message(messages, "ImportNo"));
  box.button(QMessageBox::Cancel)->setText(Message(messages, "ImportCancel"));
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  const int pressed = box.exec();
  if (pressed == QMessageBox::Yes) return TImportMode::Replace;
  if (pressed == QMessageBox::No) return TImportMode::Add;
  return std::nullopt;
}

bool AskImportQuestionBox(QWidget* parent, const QString& question, const TMessageTable& messages) {
  QMessageBox box(QMessageBox::Question, Message(messages, "ImportTitle"), question,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setObjectName("ImportQuestion");
  box.button(QMessageBox::Yes)->setText(Message(messages, "ImportYes"));
  box.button(QMessageBox::No)->setText(Message(messages, "ImportNo"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<TImportResult> RunImport(QWidget* window, TCalculator& calc,
                                       const TImportSource& source,
                                       const TImportQuestions& questions) {
  // The session may end while a question is open: its box closes, the
  // window too, and nothing more may happen.
  const bool windowShown = window && window->isVisible();
  const auto ended = [&] { return windowShown && !window->isVisible(); };
  TImportMode mode = TImportMode::Add;
  TImportOptions options;
  if (source.IsExportFile) {
    const std::optional<TImportMode> answer = questions.AskMode(window);
    if (!answer) return std::nullopt;
    mode = *answer;
  } else {
    if (const TErrorEstimate estimate = EstimateLineErrors(source, calc); estimate.MostlyErrors()) {
      const QString question = Message(
          calc, "ImportErrors", {std::to_string(estimate.Errors), std::to_string(estimate.Lines)});
      if (!questions.Ask(window, question)) return std::nullopt;
    }
    if (const std::vector<size_t> guarded = GuardedLines(source); !guarded.empty())
      options.RunGuardedCommands = questions.Ask(
          window,
          Message(calc, "ImportCommands", {GuardedList(source, guarded, calc.MessageTable)}));
  }
  if (const size_t count = ImportEntryCount(source); count > MaxImportEntries) {
    const QString question =
        Message(calc, "ImportTooMany", {std::to_string(count), std::to_string(MaxImportEntries)});
    if (!questions.Ask(window, question)) options.MaxEntries = MaxImportEntries;
  }
  if (ended()) return std::nullopt;

  TImportRun run(source, calc, mode, options);
  if (source.IsExportFile) {  // no calculation: one step
    run.Step(SIZE_MAX);
    return run.Result();
  }

  const TCalculatorSnapshot before(calc);
  QProgressDialog progress(Message(calc, "ImportProgress"), Message(calc, "ImportCancel"), 0,
                           int(std::min<size_t>(run.Total(), INT_MAX)), window);
  progress.setObjectName("ImportProgress");
  progress.setAccessibleName(progress.labelText());
  progress.setWindowTitle(Message(calc, "ImportTitle"));
  // Nothing else may change the calculator meanwhile.
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(questions.ProgressDelayMs);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);

  QElapsedTimer clock;
  clock.start();
  bool finished = false;
  while (!finished) {
    finished = run.Step(kLinesPerCheck);
    if (!finished && clock.elapsed() < kStepMs) continue;
    clock.restart();
    // The history holds everything done so far before anything else runs:
    // a save now writes the import cut short, never half an entry block.
    run.Flush();
    // Before the dialog shows, the window's keys must wait: Enter would
    // calculate in the middle of the import.
    QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                         : QEventLoop::ExcludeUserInputEvents);
    progress.setValue(int(std::min<size_t>(run.Done(), INT_MAX)));
    if (ended()) return run.Result();  // the session ended; it saved this
    if (progress.wasCanceled()) {
      before.Restore(calc);
      return std::nullopt;
    }
  }
  run.Flush();
  return run.Result();
}

void ShowImportDone(QMainWindow* window, const TMessageTable& messages, size_t entries) {
  constexpr int kShownMs = 8000;
  QStatusBar* bar = window->statusBar();
  if (bar->objectName().isEmpty()) {
    bar->setObjectName("sbStatus");
    bar->setAccessibleName("Status");
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& text) {
      if (text.isEmpty()) bar->hide();
    });
  }
  bar->show();
  bar->showMessage(
      QString::fromStdString(ImportMessage(messages, "ImportDone", {std::to_string(entries)})),
      kShownMs);
}
