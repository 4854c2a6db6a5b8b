// The real program ended by a signal instead of Quit (kill, a closed
// terminal, Ctrl+C there) keeps what the user calculated: typed under Xvfb,
// ended by kill, and the settings file holds the entry. The program runs from
// a folder of its own, since the settings file lies beside the executable.
// Needs Xvfb and xdotool; skipped without them.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include "IniFile.h"
#include "RealProgramSupport.h"

#ifndef KV_CALC_BIN
#error "KV_CALC_BIN names the KVCalc executable"
#endif

namespace {

class KVCalcSessionEndTest : public XvfbProgramTest {
 protected:
  void TearDown() override {
    if (program_) Stop(*program_);
    XvfbProgramTest::TearDown();
  }

  // Starts the program from dir with a settings file that names no language
  // package (so that nothing asks), or with none at all (the language
  // question opens), and waits for its window.
  QString Start(const QTemporaryDir& dir, bool firstStart = false) {
    const QString exe = dir.filePath("KVCalc");
    EXPECT_TRUE(QFile::copy(KV_CALC_BIN, exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner | QFile::ReadOwner);
    if (!firstStart) {
      QFile ini(dir.filePath("KVCalc.INI"));
      EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
      ini.write("[Main]\r\nLangPack=\r\n[Window]\r\nLeft=0\r\nTop=0\r\n");
      ini.close();
    }
    // A new process object for each start: nothing of the last run carries over.
    if (program_) Stop(*program_);
    program_ = std::make_unique<QProcess>();
    program_->setProcessEnvironment(ProgramEnvironment(display_));
    EndsWithTheTest(*program_);
    program_->setWorkingDirectory(dir.path());
    program_->start(exe, {});
    EXPECT_TRUE(program_->waitForStarted(10000));
    const QString pid = QString::number(program_->processId());
    QString window;
    // Generous: a loaded machine may take long to start a program.
    EXPECT_TRUE(PollFor(
        [&] {
          // Without an event loop here, only a wait notices that it ended.
          if (program_->state() == QProcess::NotRunning || program_->waitForFinished(0))
            return true;
          window =
              Xdo({"search", "--onlyvisible", "--pid", pid, "--name", "^Korvane Taschenrechner$"});
          return !window.isEmpty() && !window.contains('\n');
        },
        60000))
        << "no single window: [" << window.toStdString() << "]";
    EXPECT_EQ(program_->state(), QProcess::Running)
        << "ended with " << program_->exitCode() << " (status " << program_->exitStatus()
        << "): " << program_->readAllStandardError().toStdString();
    return window;
  }

  void Type(const QString& text) {
    Xdo({"type", "--delay", "20", text});
    Xdo({"key", "Return"});
  }

  std::unique_ptr<QProcess> program_;
};

TEST_F(KVCalcSessionEndTest, ASignalSavesWhatWasCalculated) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString window = Start(dir);
    ASSERT_FALSE(HasFailure());
    Xdo({"windowfocus", "--sync", window});
    Type("6*7");
    // Keys are handled in order: once this title shows, so was the sum.
    Type("$title gerechnet");
    ASSERT_TRUE(PollFor([&] {
      return Xdo({"getwindowname", window}) == "gerechnet";
    })) << "the keys were not handled";

    ASSERT_EQ(kill(pid_t(program_->processId()), signal), 0);
    ASSERT_TRUE(program_->waitForFinished(20000)) << "still running after the signal";
    EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit) << "killed by the signal, unsaved";
    EXPECT_EQ(program_->exitCode(), 0);
    const QByteArray err = program_->readAllStandardError();
    EXPECT_FALSE(err.contains("KVCalc:")) << "the save failed: " << err.toStdString();

    const IniFile settings(dir.filePath("KVCalc.INI").toStdString());
    EXPECT_EQ(settings.ReadInteger("HistoryList", "Count", 0), 2);
    EXPECT_EQ(settings.ReadString("HistoryList", "Expression1", ""), "6*7");
    EXPECT_EQ(settings.ReadString("HistoryList", "Result1", ""), "42");
    EXPECT_EQ(settings.ReadString("HistoryList", "Expression0", ""), "$title gerechnet");
    EXPECT_EQ(settings.ReadString("Window", "Expression", ""), "$title gerechnet");
  }
}

// The language question of a first start runs before the event loop: a
// signal then must still end the program, and save.
TEST_F(KVCalcSessionEndTest, ASignalDuringTheLanguageQuestionEndsTheProgram) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Start(dir, true);
  ASSERT_FALSE(HasFailure());
  const QString pid = QString::number(program_->processId());
  ASSERT_TRUE(PollFor([&] {
    return !Xdo({"search", "--onlyvisible", "--pid", pid, "--name", "Sprach"}).isEmpty() ||
           program_->state() == QProcess::NotRunning;
  })) << "no language question";

  ASSERT_EQ(kill(pid_t(program_->processId()), SIGTERM), 0);
  ASSERT_TRUE(program_->waitForFinished(20000)) << "still running after the signal";
  EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_->exitCode(), 0);
  const IniFile settings(dir.filePath("KVCalc.INI").toStdString());
  EXPECT_EQ(settings.ReadInteger("Main", "SaveConf", 0), 2310);
  EXPECT_FALSE(settings.ValueExists("Main", "LangPack")) << "nobody answered the question";
}

// A display that goes away (the X server ends, the remote session drops)
// ends the program from inside the event loop without any exit routine; what
// was calculated must still reach the settings file.
TEST_F(KVCalcSessionEndTest, ALostDisplaySavesWhatWasCalculated) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString window = Start(dir);
  ASSERT_FALSE(HasFailure());
  Xdo({"windowfocus", "--sync", window});
  Type("6*7");
  Type("$title gerechnet");
  ASSERT_TRUE(PollFor([&] {
    return Xdo({"getwindowname", window}) == "gerechnet";
  })) << "the keys were not handled";

  Stop(server_);
  ASSERT_TRUE(program_->waitForFinished(20000)) << "still running without its display";
  const IniFile settings(dir.filePath("KVCalc.INI").toStdString());
  EXPECT_EQ(settings.ReadInteger("HistoryList", "Count", 0), 2)
      << program_->readAllStandardError().toStdString();
  EXPECT_EQ(settings.ReadString("HistoryList", "Expression1", ""), "6*7");
  EXPECT_EQ(settings.ReadString("HistoryList", "Result1", ""), "42");
}

// A long import runs in steps: a signal in the middle is heard at once, the
// save writes the import cut short (the lines done so far, in order, nothing
// half), and the program ends instead of finishing the import first.
TEST_F(KVCalcSessionEndTest, ASignalDuringALongImportSavesItCutShort) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  constexpr int kLines = 800000;  // about ten seconds of calculating
  {
    QFile file(dir.filePath("long.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray lines;
    for (int i = 0; i < kLines; ++i) lines += "SIN(" + QByteArray::number(i) + ")*COS(2)\n";
    file.write(lines);
  }
  const QString window = Start(dir);
  ASSERT_FALSE(HasFailure());
  const QString pid = QString::number(program_->processId());
  Xdo({"windowfocus", "--sync", window});
  Xdo({"key", "ctrl+o"});
  const auto shown = [&] {
    return Xdo({"search", "--onlyvisible", "--pid", pid, "--name", "."}).split('\n');
  };
  QString fileDialog;
  ASSERT_TRUE(PollFor([&] {
    for (const QString& w : shown())
      if (!w.isEmpty() && w != window) fileDialog = w;
    return !fileDialog.isEmpty();
  })) << "no open dialog";
  Xdo({"type", "--delay", "20", dir.filePath("long.txt")});
  // More than 100,000 entries: the question comes, and Ja takes them all.
  // The first Return may only take the file name the dialog completed; a
  // second one only while the dialog is still there, since on a slow machine
  // it would otherwise answer the question that reading the file led to.
  QString question;
  const auto asked = [&] {
    question = Xdo({"search", "--all", "--onlyvisible", "--pid", pid, "--name", "^Importieren$"});
    return !question.isEmpty();
  };
  Xdo({"key", "Return"});
  if (!PollFor([&] { return asked() || !shown().contains(fileDialog); }, 5000))
    Xdo({"key", "Return"});
  ASSERT_TRUE(PollFor(asked, 60000)) << "no question";
  Xdo({"windowfocus", "--sync", question.section('\n', 0, 0)});
  Xdo({"key", "alt+j"});
  QThread::msleep(2000);  // into the import

  ASSERT_EQ(kill(pid_t(program_->processId()), SIGTERM), 0);
  ASSERT_TRUE(program_->waitForFinished(20000)) << "still running after the signal";
  EXPECT_EQ(program_->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_->exitCode(), 0) << program_->readAllStandardError().toStdString();

  const IniFile settings(dir.filePath("KVCalc.INI").toStdString());
  const int count = settings.ReadInteger("HistoryList", "Count", 0);
  EXPECT_GT(count, 0) << "nothing of the import was saved";
  EXPECT_LT(count, kLines) << "the import ran to its end before the save";
  // The newest entry is the last line done; the oldest the first line.
  EXPECT_EQ(settings.ReadString("HistoryList", "Expression0", ""),
            "SIN(" + std::to_string(count - 1) + ")*COS(2)");
  EXPECT_EQ(settings.ReadString("HistoryList", "Expression" + std::to_string(count - 1), ""),
            "SIN(0)*COS(2)");
}

}  // namespace
