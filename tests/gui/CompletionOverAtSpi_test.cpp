// The completion list the way a screen reader really sees it: the real
// program under Xvfb, read over AT-SPI from another process, after "SQ" was
// put into the edit line through AT-SPI (skipped where Xvfb, dbus-run-session,
// the AT-SPI bus or python3-pyatspi are missing).
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>

namespace {

#ifdef KV_CALC_BIN

// Started inside a private session bus: runs the program with accessibility
// on, writes "SQ" into the edit line "Ausdruck", and prints each row of the
// showing list "Vervollständigung" as "ROW<TAB>name<TAB>description".
const char* const kReader = R"PY(
import os, subprocess, sys, time
import pyatspi

exe, display = sys.argv[1], sys.argv[2]
env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
env.pop("WAYLAND_DISPLAY", None)
program = subprocess.Popen([exe], env=env, cwd=os.path.dirname(exe))

def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []

def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)

def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""

def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False

def application():
    for app in children(pyatspi.Registry.getDesktop(0)):
        try:
            if app is not None and app.get_process_id() == program.pid:
                return app
        except Exception:
            pass

def edit_line(app):
    return next((n for n in walk(app) if role(n) == "text" and n.name == "Ausdruck"), None)

def completion(app):
    for n in walk(app):
        if role(n) == "list" and n.name == "Vervollständigung" and showing(n):
            rows = [c for c in children(n) if role(c) == "list item"]
            if rows:
                return rows
    return None

try:
    app, deadline = None, time.time() + 60
    while time.time() < deadline:
        app = application()
        if app is not None and edit_line(app) is not None:
            break
        time.sleep(0.3)
    else:
        print("ERROR\tthe program never appeared on the accessibility bus", flush=True)
        sys.exit(1)
    print("CLOSED\t" + str(completion(app) is None), flush=True)
    edit_line(app).queryEditableText().insertText(0, "SQ", 2)
    rows, deadline = None, time.time() + 30
    while rows is None and time.time() < deadline:
        time.sleep(0.3)
        rows = completion(app)
    for row in rows or []:
        print("ROW\t" + row.name + "\t" + row.description, flush=True)
finally:
    program.kill()
    program.wait()
)PY";

// A program path, or empty.
QString Program(const QStringList& candidates) {
  for (const QString& c : candidates) {
    const QString found =
        c.startsWith('/') ? (QFile::exists(c) ? c : QString()) : QStandardPaths::findExecutable(c);
    if (!found.isEmpty()) return found;
  }
  return {};
}

TEST(CompletionOverAtSpi, AScreenReaderReadsTheListForSq) {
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

  // The program runs from a folder of its own, beside a settings file that
  // chose no language package (no selection dialog opens).
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString exe = dir.filePath("KVCalc");
  ASSERT_TRUE(QFile::copy(KV_CALC_BIN, exe));
  QFile ini(dir.filePath("KVCalc.INI"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Main]\r\nLangPack=\r\n");
  ini.close();
  QFile script(dir.filePath("reader.py"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(kReader);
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
  reader.start(session, {"--", python, script.fileName(), exe, ":" + number});
  const bool finished = reader.waitForFinished(180000);  // a hang guard, nothing timed
  if (!finished) reader.kill();
  server.kill();
  server.waitForFinished(5000);
  const QString out = QString::fromUtf8(reader.readAllStandardOutput());
  ASSERT_TRUE(finished) << out.toStdString();
  ASSERT_EQ(reader.exitCode(), 0) << out.toStdString()
                                  << reader.readAllStandardError().toStdString();

  QStringList rows;
  bool closedBefore = false;
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split('\t');
    if (parts[0] == "CLOSED") closedBefore = parts.value(1) == "True";
    if (parts[0] == "ROW") rows << parts.mid(1).join(" | ");
  }
  EXPECT_TRUE(closedBefore) << "no list before anything was typed";
  EXPECT_EQ(rows, QStringList({"SQR(x) | SQR(Basis)", "SQRT(x) | SQRT(Radiand)"}))
      << out.toStdString();
}

#endif

}  // namespace
