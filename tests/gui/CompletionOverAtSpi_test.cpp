// The completion list the way a screen reader really sees it: the real
// program under Xvfb, read over AT-SPI from another process, after "SQ" was
// put into the edit line through AT-SPI (skipped where Xvfb, dbus-run-session,
// the AT-SPI bus or python3-pyatspi are missing).
#include <gtest/gtest.h>

#include "AtSpiSupport.h"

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

TEST(CompletionOverAtSpi, AScreenReaderReadsTheListForSq) {
  // A settings file that chose no language package: no selection dialog opens.
  QString out;
  RunReader(kReader, "[Main]\r\nLangPack=\r\n", out);
  if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;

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
