// The status line at the bottom of the main window: what Enter would give for
// the edit line (TPreviewer), the angle unit and the extended functions, a
// click on either switching it through its Options action. It marks in the
// edit line the first thing the engine cannot read and the bracket pairing
// with the one at the caret.
//
// aPreview switches it; hidden, the window is the one without it (the list
// takes the line's height back). It shares the window's status bar with the
// import's notice, which shows it for a while even when switched off.
#pragma once

#include <QStatusBar>
#include <string>

#include "Preview.h"

class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QMainWindow;
class QTimer;
class QToolButton;
class TActionRegistry;
class TCalculator;

class TStatusLine : public QStatusBar {
 public:
  // Becomes window's status bar. history: the list's model, whose changes
  // (a calculation, a $def) may change what the edit text gives.
  TStatusLine(QMainWindow* window, TCalculator& calc, QLineEdit* edit,
              const TActionRegistry& actions, QAbstractItemModel* history);

  // Works out the preview at once, also for a text that would wait for a pause.
  void RefreshNow();

  // Pause after the last key before a long text is compiled.
  static constexpr int kPauseMs = 200;

 private:
  void TextChanged();
  // The preview anew: at once for a short text, after a pause for a long one.
  void Schedule();
  void ShowPreview(const TPreview& preview);
  void ShowOptions();
  void UpdateMarks();
  void UpdateVisibility();

  const TCalculator& calc_;
  QLineEdit* edit_;
  const TActionRegistry& actions_;
  TPreviewer previewer_;
  TPreview shown_;
  QTimer* pause_ = nullptr;
  QLabel* lblPreview = nullptr;
  QToolButton* btnAngleUnit = nullptr;
  QToolButton* btnExtended = nullptr;
};
