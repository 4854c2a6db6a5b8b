// kv-start-time PROGRAM [ARGUMENT...]: starts the program on the X display
// and prints, in milliseconds, how long it took until it mapped its first
// top-level window: the start as the user waits for it, whole process
// included (loading libraries, reading files, laying out, the window
// shown); then the processor time the program had used by then, which a
// machine busy with other work does not stretch. Then ends the program with
// SIGTERM, as a logout would, and waits for it. Meant for a display of its
// own (xvfb-run), where no other program maps windows meanwhile.
//
// Exit status 0 with the two times on standard output; 1 when the display
// cannot be opened, the program cannot start, ends before showing a window
// or shows none within 60 s; 2 for a usage error.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Whether the child has ended (and is reaped).
bool Ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// SIGTERM, and SIGKILL when it has not ended after a while (a program that
// saves at SIGTERM may take a moment).
void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (Ended(pid)) return;
    usleep(100 * 1000);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

// The processor time all threads of pid have used, those that have ended
// too (a worker thread of the start), in milliseconds; -1 where the system
// does not tell.
double CpuMilliseconds(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv-start-time PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "kv-start-time: cannot open the display (DISPLAY unset?)\n");
    return 1;
  }
  // Every window mapped on the root (with no window manager, top-level
  // windows are the root's children) is reported from here on.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = Now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("kv-start-time: fork");
    return 1;
  }
  if (pid == 0) {
    close(ConnectionNumber(display));
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }

  double shown = -1;
  while (shown < 0 && Now() - start < 60) {
    while (shown < 0 && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // Menus and tool tips bypass the window manager; the window does not.
      if (event.type == MapNotify && !event.xmap.override_redirect) shown = Now();
    }
    if (shown >= 0) break;
    if (Ended(pid)) {
      std::fprintf(stderr, "kv-start-time: %s ended without showing a window\n", argv[1]);
      return 1;
    }
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  if (shown < 0) {
    std::fprintf(stderr, "kv-start-time: %s showed no window within 60 s\n", argv[1]);
    Stop(pid);
    return 1;
  }
  std::printf("%.1f %.1f\n", (shown - start) * 1e3, CpuMilliseconds(pid));
  std::fflush(stdout);
  Stop(pid);
  XCloseDisplay(display);
  return 0;
}
