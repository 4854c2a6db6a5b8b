// Two running copies of the real program share one settings file: each
// keeps what the other calculated, whichever quits first, and the second
// opens offset from the first. A single copy reads the file once in its
// whole run (strace counts the opens). Needs Xvfb and xdotool, and strace
// for the count; skipped without them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "IniFile.h"
#include "RealProgramSupport.h"

#ifndef KV_CALC_BIN
#error "KV_CALC_BIN names the KVCalc executable"
#endif

namespace {

class KVCalcTwoCopiesTest : public XvfbProgramTest {
 protected:
  void SetUp() override {
    XvfbProgramTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(dir_.isValid());
    exe_ = dir_.filePath("KVCalc");
    ASSERT_TRUE(QFile::copy(KV_CALC_BIN, exe_));
    QFile::setPermissions(exe_, QFile::permissions(exe_) | QFile::ExeOwner | QFile::ReadOwner);
  }
  void TearDown() override {
    for (auto& program : programs_) Stop(*program);
    XvfbProgramTest::TearDown();
  }

  // A settings file that names no language package (so that nothing asks)
  // and holds one entry both copies start from.
  void WriteSettings() {
    QFile ini(dir_.filePath("KVCalc.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[Main]\r\nLangPack=\r\n[Window]\r\nLeft=40\r\nTop=40\r\n"
        "[HistoryList]\r\nCount=1\r\nExpression0=1+1\r\nResult0=2\r\n");
  }

  // Starts program (KVCalc itself, or a tool that runs it) and waits for the
  // calculator's window; its id, and the calculator's process id in pid.
  QString Start(const QString& program, const QStringList& arguments, pid_t& pid) {
    programs_.push_back(std::make_unique<QProcess>());
    QProcess& process = *programs_.back();
    process.setProcessEnvironment(ProgramEnvironment(display_));
    EndsWithTheTest(process);
    process.setWorkingDirectory(dir_.path());
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    QString window;
    EXPECT_TRUE(PollFor(
        [&] {
          if (process.state() == QProcess::NotRunning || process.waitForFinished(0)) return true;
          for (const QString& id :
               Xdo({"search", "--onlyvisible", "--name", "^Korvane Taschenrechner$"}).split('\n'))
            if (!id.isEmpty() && !known_.contains(id)) window = id;
          return !window.isEmpty();
        },
        60000))
        << "no window";
    known_.append(window);
    pid = pid_t(Xdo({"getwindowpid", window}).toInt());
    return window;
  }

  void Calculate(const QString& window, const QString& expression) {
    Xdo({"windowactivate", "--sync", window});
    Xdo({"windowfocus", "--sync", window});
    Xdo({"type", "--delay", "20", expression});
    Xdo({"key", "Return"});
    // Keys are handled in order: once this title shows, so was the sum.
    Xdo({"type", "--delay", "20", "$title " + expression});
    Xdo({"key", "Return"});
    EXPECT_TRUE(PollFor([&] {
      return Xdo({"getwindowname", window}) == expression;
    })) << "the keys were not handled";
  }

  // Ends the copy whose calculator runs as pid by SIGTERM and waits for it.
  void Quit(QProcess& process, pid_t pid) {
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(30000)) << "still running after the signal";
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray err = process.readAllStandardError();
    EXPECT_FALSE(err.contains("KVCalc:")) << "the save failed: " << err.toStdString();
  }

  QPoint Position(const QString& window) {
    // "Window 123\n  Position: 40,40 (screen: 0)\n  Geometry: ..."
    const QString info = Xdo({"getwindowgeometry", window});
    const qsizetype at = info.indexOf("Position: ");
    if (at < 0) return {};
    const QStringList xy = info.mid(at + 10).section(' ', 0, 0).split(',');
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
  }

  QTemporaryDir dir_;
  QString exe_;
  std::vector<std::unique_ptr<QProcess>> programs_;
  QStringList known_;
};

TEST_F(KVCalcTwoCopiesTest, BothCopiesEntriesSurviveWhicheverQuitsFirst) {
  for (const bool firstQuitsFirst : {true, false}) {
    SCOPED_TRACE(firstQuitsFirst ? "the first copy quits first" : "the second copy quits first");
    for (auto& program : programs_) Stop(*program);
    programs_.clear();
    known_.clear();
    WriteSettings();
    pid_t firstPid = 0, secondPid = 0;
    const QString first = Start(exe_, {}, firstPid);
    const QString second = Start(exe_, {}, secondPid);
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(Position(first), Position(second)) << "the second copy opened on top of the first";

    Calculate(first, "6*7");
    Calculate(second, "5*5");
    if (firstQuitsFirst) {
      Quit(*programs_[0], firstPid);
      Quit(*programs_[1], secondPid);
    } else {
      Quit(*programs_[1], secondPid);
      Quit(*programs_[0], firstPid);
    }

    // The last to quit has its entries on top, the other's below them, and
    // the entry both started from stays at the bottom.
    const IniFile settings(dir_.filePath("KVCalc.INI").toStdString());
    std::vector<std::string> expressions;
    for (int i = 0; i < settings.ReadInteger("HistoryList", "Count", 0); ++i)
      expressions.push_back(
          settings.ReadString("HistoryList", "Expression" + std::to_string(i), ""));
    const std::vector<std::string> last = firstQuitsFirst
                                              ? std::vector<std::string>{"$title 5*5", "5*5"}
                                              : std::vector<std::string>{"$title 6*7", "6*7"};
    const std::vector<std::string> other = firstQuitsFirst
                                               ? std::vector<std::string>{"$title 6*7", "6*7"}
                                               : std::vector<std::string>{"$title 5*5", "5*5"};
    std::vector<std::string> expected = last;
    expected.insert(expected.end(), other.begin(), other.end());
    expected.push_back("1+1");
    EXPECT_EQ(expressions, expected);
  }
}

TEST_F(KVCalcTwoCopiesTest, ASingleCopyReadsTheSettingsFileOnce) {
  const QString strace = QStandardPaths::findExecutable("strace");
  if (strace.isEmpty()) GTEST_SKIP() << "needs strace to count the opens";
  WriteSettings();
  const QString log = dir_.filePath("opens.log");
  pid_t pid = 0;
  const QString window =
      Start(strace, {"-f", "-qq", "-e", "trace=open,openat,openat2", "-o", log, exe_}, pid);
  ASSERT_FALSE(HasFailure());
  Calculate(window, "6*7");
  Quit(*programs_[0], pid);

  QFile opens(log);
  ASSERT_TRUE(opens.open(QIODevice::ReadOnly));
  int reads = 0;
  for (const QByteArray& line : opens.readAll().split('\n'))
    if (line.contains("/KVCalc.INI\"") && line.contains("O_RDONLY")) ++reads;
  EXPECT_EQ(reads, 1) << "the settings file was read more than once";
  const IniFile settings(dir_.filePath("KVCalc.INI").toStdString());
  EXPECT_EQ(settings.ReadString("HistoryList", "Expression1", ""), "6*7");
}

}  // namespace
