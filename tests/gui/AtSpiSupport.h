// Running a reader script against the real program over AT-SPI, as a
// screen reader meets it: a fresh Xvfb display, a private session bus, the
// program in a folder of its own. Needs KV_CALC_BIN.
#pragma once

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

// A program path, or empty.
inline QString Program(const QStringList& candidates) {
  for (const QString& c : candidates) {
    const QString found =
        c.startsWith('/') ? (QFile::exists(c) ? c : QString()) : QStandardPaths::findExecutable(c);
    if (!found.isEmpty()) return found;
  }
  return {};
}

#ifdef KV_CALC_BIN

// Runs script (with the program and the display as arguments) inside a
// private session bus, beside a copy of the program in a folder of its own
// with the settings file ini, on a fresh Xvfb display; out is what the
// script printed. Skips the test where a tool is missing.
inline void RunReader(const char* readerScript, const QByteArray& iniText, QString& out) {
  const QString xvfb = Program({"Xvfb"});
  const QString session = Program({"dbus-run-session"});
  // Debian's own interpreter: pyatspi is installed for it, not for others on the path.
  const QString python = Program({"/usr/bin/python3", "python3"});
  const QString launcher = Program({"/usr/libexec/at-spi-bus-launcher"});
  if (xvfb.isEmpty() || session.isEmpty() || python.isEmpty() || launcher.isEmpty())
    GTEST_SKIP() << "needs Xvfb, dbus-run-session (dbus), python3 and at-spi2-core";
  QProcess probe;
  probe.start(python, {"-c", "import pyatspi"});
  if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
    GTEST_SKIP() << "needs python3-pyatspi for " << python.toStdString();
  ASSERT_TRUE(QFile::exists(KV_CALC_BIN)) << KV_CALC_BIN;

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString exe = dir.filePath("KVCalc");
  ASSERT_TRUE(QFile::copy(KV_CALC_BIN, exe));
  QFile ini(dir.filePath("KVCalc.INI"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(iniText);
  ini.close();
  QFile script(dir.filePath("reader.py"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(readerScript);
  script.close();

  const auto endsWithTheTest = [](QProcess& p) {
    p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  };
  QProcess server;
  endsWithTheTest(server);
  server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
  if (!server.waitForStarted(10000)) GTEST_SKIP() << "Xvfb does not start here";
  QString number;
  for (int i = 0; i < 200 && number.isEmpty() && server.state() == QProcess::Running; ++i) {
    server.waitForReadyRead(100);
    number = QString::fromLatin1(server.readLine()).trimmed();
  }
  if (number.isEmpty()) GTEST_SKIP() << "Xvfb names no display";

  QProcess reader;
  endsWithTheTest(reader);
  // A runtime folder of its own: the accessibility bus puts its socket
  // there under a fixed name, and two readers at once would share it.
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  reader.setProcessEnvironment(env);
  reader.start(session, {"--", python, script.fileName(), exe, ":" + number});
  const bool finished = reader.waitForFinished(180000);  // a hang guard, nothing timed
  if (!finished) reader.kill();
  server.kill();
  server.waitForFinished(5000);
  out = QString::fromUtf8(reader.readAllStandardOutput());
  ASSERT_TRUE(finished) << out.toStdString();
  ASSERT_EQ(reader.exitCode(), 0) << out.toStdString()
                                  << reader.readAllStandardError().toStdString();
}

#endif
