// SIGTERM, SIGHUP and SIGINT end the session without Quit (kill, a closed
// terminal, a logout that does not ask): they reach the event loop through a
// socket pair, and the routine runs there, on the window thread. The signal
// handler only writes one byte, since nothing else is safe inside it.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

class TSessionEndSignals : public QObject {
 public:
  // Installs the handlers; onSignal runs once, for the first signal that
  // arrives. One object at a time.
  explicit TSessionEndSignals(std::function<void()> onSignal, QObject* parent = nullptr);
  // Puts the handlers from before back.
  ~TSessionEndSignals() override;

  // Whether the handlers are in place (false when the socket pair or a
  // handler could not be set up; the program then runs without them).
  bool Installed() const { return installed_; }

 private:
  void Drain();

  std::function<void()> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
  bool fired_ = false;
};
