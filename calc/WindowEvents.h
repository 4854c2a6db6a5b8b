// Two application-wide event hooks of the main window: every key of the
// program passes one first; the other centres the window's dialogs over it.
#pragma once

#include <QObject>
#include <QSet>
#include <functional>

class QKeyEvent;
class QMargins;
class QWidget;

// The application-wide message hook: every key of the program passes here
// first and still goes on to its target afterwards.
class TApplicationEvents : public QObject {
 public:
  TApplicationEvents(QObject* parent, std::function<void(QObject*, QKeyEvent*)> onKeyDown);
  ~TApplicationEvents() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(QObject*, QKeyEvent*)> onKeyDown_;
};

// Dialogs open centred over the main window. Qt centres a dialog's client
// area with a guessed frame, and a message box grows after it was placed.
// The dialog is centred again, first with the main window's frame as the
// guess, then, once it has been framed (seen when it paints, moves or is
// resized, or looked for a few seconds after it shows), with its own frame.
class TDialogCentring : public QObject {
 public:
  explicit TDialogCentring(QWidget* mainWindow);
  ~TDialogCentring() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static QMargins Frame(const QWidget* window);
  // Places the dialog's client so that, with the frame given, it is centred
  // on the main window's outer bounds, within the screen.
  void Centre(QWidget* dialog, const QMargins& frame);
  // Centres the dialog with its own frame once it has one.
  void Settle(QWidget* dialog);

  static constexpr int kFrameLookMs = 25, kFrameLooks = 120, kSteadyLooks = 4;

  QWidget* main_;
  QSet<QObject*> waiting_;  // shown, frames not yet steady; only compared
};
