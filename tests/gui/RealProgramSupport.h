// Helpers for tests that run the real KVCalc on an X display of their own
// (Xvfb): waiting without an event loop, child processes that end with the
// test, and starting the display.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <csignal>
#include <functional>

// Polls until done() holds (these tests run no event loop of their own);
// false when the time is up.
inline bool PollFor(const std::function<bool()>& done, int milliseconds = 20000) {
  const QDeadlineTimer deadline(milliseconds);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  return true;
}

// A child that ends with the test, however the test ends.
inline void EndsWithTheTest(QProcess& process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Ends a process that may still run: politely first.
inline void Stop(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}

// Starts Xvfb in server with one screen of the given size. Xvfb picks a free
// display itself and names it once it is ready. Returns ":N", or an empty
// string with the reason in why (the caller skips the test).
inline QString StartXvfb(QProcess& server, QString& why, int width = 1024, int height = 768) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  if (xvfb.isEmpty()) {
    why = "needs Xvfb";
    return {};
  }
  // Two Xvfb starting at the same moment may both try the same free display,
  // and the one that gives it up can take the other's socket with it: the
  // tests running side by side start theirs one at a time.
  const int startLock = open("/tmp/kv-test-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (startLock >= 0) flock(startLock, LOCK_EX);
  const auto unlock = qScopeGuard([startLock] {
    if (startLock >= 0) close(startLock);
  });
  EndsWithTheTest(server);
  server.start(xvfb, {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width).arg(height),
                      "-nolisten", "tcp"});
  if (!server.waitForStarted(10000)) {
    why = "Xvfb does not start here";
    return {};
  }
  PollFor([&server] {
    server.waitForReadyRead(100);
    return server.canReadLine() || server.state() == QProcess::NotRunning;
  });
  const QString number = QString::fromLatin1(server.readLine()).trimmed();
  if (number.isEmpty()) {
    why = "Xvfb names no display: " + QString::fromLocal8Bit(server.readAllStandardError());
    return {};
  }
  return ":" + number;
}

// The environment for a program on display: X only (no Wayland, no session
// manager that could end or restore it), the rest as the test's own.
inline QProcessEnvironment ProgramEnvironment(const QString& display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("WAYLAND_DISPLAY");
  env.remove("SESSION_MANAGER");
  return env;
}

// Runs xdotool on display with the arguments; its output, trimmed. A tool
// that hangs fails the test instead of holding it.
inline QString RunXdo(const QString& xdotool, const QString& display,
                      const QStringList& arguments) {
  QProcess p;
  p.setProcessEnvironment(ProgramEnvironment(display));
  p.start(xdotool, arguments);
  const bool finished = p.waitForFinished(15000);
  EXPECT_TRUE(finished) << arguments.join(' ').toStdString();
  if (!finished) Stop(p);
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The real program on an Xvfb display of its own, driven by xdotool; skipped
// where either is missing. A test that starts processes stops them in its own
// TearDown before this one ends the display.
class XvfbProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xdotool_ = QStandardPaths::findExecutable("xdotool");
    if (xdotool_.isEmpty()) GTEST_SKIP() << "needs xdotool";
#ifdef KV_CALC_BIN
    ASSERT_TRUE(QFile::exists(KV_CALC_BIN)) << KV_CALC_BIN;
#endif
    QString why;
    display_ = StartXvfb(server_, why);
    if (display_.isEmpty()) GTEST_SKIP() << why.toStdString();
  }

  void TearDown() override {
    Stop(server_);
  }

  // Runs xdotool on the display; its output, trimmed.
  QString Xdo(const QStringList& arguments) {
    return RunXdo(xdotool_, display_, arguments);
  }

  QString xdotool_, display_;
  QProcess server_;
};
