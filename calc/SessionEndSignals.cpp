#include "SessionEndSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end for the handler; -1 while no object is installed.
volatile sig_atomic_t gWriteFd = -1;
int gReadFd = -1;
// What each signal did before, put back at the end.
struct sigaction gPrevious[std::size(kSignals)];

extern "C" void OnSessionEndSignal(int signal) {
  const int savedErrno = errno;
  const char byte = char(signal);
  // Non-blocking: a full socket already holds a byte that wakes the loop.
  if (gWriteFd >= 0) (void)!write(gWriteFd, &byte, 1);
  errno = savedErrno;
}

}  // namespace

TSessionEndSignals::TSessionEndSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  if (gWriteFd >= 0) return;  // another object holds the handlers
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return;
  gReadFd = fds[0];
  gWriteFd = fds[1];
  notifier_ = new QSocketNotifier(gReadFd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });

  struct sigaction action = {};
  action.sa_handler = OnSessionEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    installed_ = sigaction(kSignals[i], &action, &gPrevious[i]) == 0 && installed_;
}

TSessionEndSignals::~TSessionEndSignals() {
  if (!notifier_) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  const int writeFd = gWriteFd;
  gWriteFd = -1;
  delete notifier_;
  close(writeFd);
  close(gReadFd);
  gReadFd = -1;
}

void TSessionEndSignals::Drain() {
  char buffer[64];
  while (read(gReadFd, buffer, sizeof buffer) > 0) {
  }
  // A second signal while the first one's save runs must not start another.
  if (fired_) return;
  fired_ = true;
  if (onSignal_) onSignal_();
}
