// Two running copies of the program on one X display exchange history
// entries through the clipboard: entries typed in copy A are copied from its
// list, pasted into copy B's list, and found in B's settings file once B has
// ended. Each copy runs from a folder of its own, since the settings file lies
// beside the executable. Needs Xvfb and xdotool; skipped without them.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <list>

#include "IniFile.h"
#include "RealProgramSupport.h"

#ifndef KV_CALC_BIN
#error "KV_CALC_BIN names the KVCalc executable"
#endif

namespace {

const QString kTitle = "Korvane Taschenrechner";

struct Copy {
  QTemporaryDir dir;
  QProcess process;
  QString window;  // X window id of the main window
  QString Settings() const { return dir.filePath("KVCalc.INI"); }
};

class ClipboardTwoProcessesTest : public XvfbProgramTest {
 protected:
  void TearDown() override {
    for (Copy& copy : copies_) Stop(copy.process);
    XvfbProgramTest::TearDown();
  }

  // Starts a copy of the program from a folder of its own, with a settings
  // file that places the window and names no language package (so that no
  // language selection opens), and waits for its main window.
  Copy& Start(int left) {
    Copy& copy = copies_.emplace_back();
    EXPECT_TRUE(copy.dir.isValid());
    const QString exe = copy.dir.filePath("KVCalc");
    EXPECT_TRUE(QFile::copy(KV_CALC_BIN, exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ReadOwner);
    QFile ini(copy.Settings());
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        QString("[Main]\r\nLangPack=\r\n[Window]\r\nLeft=%1\r\nTop=0\r\n").arg(left).toLatin1());
    ini.close();

    copy.process.setProcessEnvironment(ProgramEnvironment(display_));
    EndsWithTheTest(copy.process);
    copy.process.setWorkingDirectory(copy.dir.path());
    copy.process.start(exe, {});
    EXPECT_TRUE(copy.process.waitForStarted(10000));
    const QString pid = QString::number(copy.process.processId());
    EXPECT_TRUE(PollFor([&] {
      if (copy.process.state() == QProcess::NotRunning) return true;
      copy.window =
          Xdo({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^" + kTitle + "$"});
      return !copy.window.isEmpty() && !copy.window.contains('\n');
    })) << "no window of "
        << exe.toStdString();
    EXPECT_EQ(copy.process.state(), QProcess::Running)
        << copy.process.readAllStandardError().toStdString();
    return copy;
  }

  void Focus(const Copy& copy) { Xdo({"windowfocus", "--sync", copy.window}); }
  void Keys(const QStringList& keys) { Xdo(QStringList{"key", "--delay", "20"} + keys); }
  void Type(const QString& text) {
    Xdo({"type", "--delay", "20", text});
    Keys({"Return"});
  }

  // Keys reach a window in order: once a $title typed after them shows, the
  // copy has handled everything sent before.
  void Handled(const Copy& copy, const QString& title) {
    // Up walks the list to its top entry and from there into the edit line.
    Keys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up", "ctrl+a"});
    Type("$title " + title);
    EXPECT_TRUE(PollFor([&] {
      return Xdo({"getwindowname", copy.window}) == title;
    })) << "the keys were not handled: "
        << title.toStdString();
  }

  // Ends a copy the user's way, which saves its settings.
  void Quit(Copy& copy) {
    Focus(copy);
    Keys({"ctrl+q"});
    EXPECT_TRUE(copy.process.waitForFinished(20000)) << "still running after Ctrl+Q";
    EXPECT_EQ(copy.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.process.exitCode(), 0) << copy.process.readAllStandardError().toStdString();
  }

  std::list<Copy> copies_;  // stable addresses
};

TEST_F(ClipboardTwoProcessesTest, EntriesCopiedInOneCopyArePastedInTheOther) {
  Copy& a = Start(0);
  Copy& b = Start(480);
  ASSERT_FALSE(HasFailure());

  // A: three entries, newest first 9-4, 7*6, 1+2; the first and the last selected.
  Focus(a);
  for (const char* expression : {"1+2", "7*6", "9-4"}) Type(expression);
  Keys({"Down", "ctrl+Down", "ctrl+Down", "ctrl+space", "ctrl+c"});
  Handled(a, "kopiert");
  ASSERT_FALSE(HasFailure());

  // B: two entries of its own; the lower one selected, so the pasted ones go there.
  Focus(b);
  for (const char* expression : {"5+5", "6*6"}) Type(expression);
  Keys({"Down", "Down", "ctrl+v"});
  Handled(b, "eingefuegt");
  ASSERT_FALSE(HasFailure());
  // A must still be running while B ends: the clipboard's text lives in A.
  Quit(b);
  Quit(a);

  const IniFile settings(b.Settings().toStdString());
  const char* const expected[][2] = {
      {"$title eingefuegt", "Done"}, {"6*6", "36"}, {"9-4", "5"}, {"1+2", "3"}, {"5+5", "10"}};
  ASSERT_EQ(settings.ReadInteger("HistoryList", "Count", 0), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    EXPECT_EQ(settings.ReadString("HistoryList", "Expression" + n, ""), expected[i][0]);
    EXPECT_EQ(settings.ReadString("HistoryList", "Result" + n, ""), expected[i][1]);
  }
}

}  // namespace
