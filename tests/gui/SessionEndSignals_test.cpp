// SIGTERM, SIGHUP and SIGINT run the window's exit save on the event loop,
// without any question; a failed save is one line on standard error.
#include "SessionEndSignals.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <memory>

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "kv_calc_MainForm.h"

namespace {

class SessionEndTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::unique_ptr<TMainForm> Open(const QString& settings) {
    TMainFormOptions o;
    o.SettingsFile = settings.toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [this](QWidget*, const QString& message) { asked_ << "error: " + message; };
    o.AskQuitWithoutSaving = [this](QWidget*) {
      asked_ << "quit?";
      return false;
    };
    o.ShowInformation = [this](QWidget*, const QString& message) { asked_ << "info: " + message; };
    auto form = std::make_unique<TMainForm>(std::move(o));
    EXPECT_TRUE(ShowActive(form.get()));
    return form;
  }

  static void Type(TMainForm& form, const char* text) {
    QLineEdit* edit = Parts(form).edit;
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  QTemporaryDir dir_;
  QStringList asked_;  // every question and message box the window wanted
};

TEST_F(SessionEndTest, EachSignalSavesTheSessionOnTheEventLoopAndClosesTheWindow) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const QString settings = dir_.filePath(QString("KVCalc%1.INI").arg(signal));
    auto form = Open(settings);
    Type(*form, "6*7");
    std::signal(signal, SIG_IGN);  // what the program did before
    {
      TSessionEndSignals watcher([&form] { form->EndSession(); });
      ASSERT_TRUE(watcher.Installed());
      ASSERT_EQ(raise(signal), 0);
      // The handler only woke the loop; the save runs there.
      EXPECT_FALSE(QFile::exists(settings));
      EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    }
    const IniFile file(settings.toStdString());
    EXPECT_EQ(file.ReadInteger("HistoryList", "Count", 0), 1);
    EXPECT_EQ(file.ReadString("HistoryList", "Expression0", ""), "6*7");
    EXPECT_EQ(file.ReadString("HistoryList", "Result0", ""), "42");
    EXPECT_EQ(file.ReadInteger("Main", "SaveConf", 0), 2310);
    EXPECT_TRUE(asked_.isEmpty()) << asked_.join('\n').toStdString();

    // Gone with the watcher: the action from before is back.
    EXPECT_EQ(std::signal(signal, SIG_DFL), SIG_IGN);
  }
}

TEST_F(SessionEndTest, ASecondSignalDuringTheSaveStartsNoSecondOne) {
  int ended = 0;
  TSessionEndSignals watcher([&ended] {
    ++ended;
    raise(SIGTERM);
    QTest::qWait(50);  // the loop runs again inside, as under a message box
  });
  ASSERT_TRUE(watcher.Installed());
  raise(SIGTERM);
  raise(SIGHUP);
  EXPECT_TRUE(WaitFor([&] { return ended > 0; }));
  QTest::qWait(100);
  EXPECT_EQ(ended, 1);
}

TEST_F(SessionEndTest, AFailedSaveIsOneLineOnStandardErrorAndNoQuestion) {
  // A folder that does not exist: nothing to read, nowhere to write.
  const QString settings = dir_.filePath("gone/KVCalc.INI");
  auto form = Open(settings);
  Type(*form, "1+1");
  testing::internal::CaptureStderr();
  {
    TSessionEndSignals watcher([&form] { form->EndSession(); });
    raise(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "KVCalc: In " + settings.toStdString() + " kann nicht geschrieben werden\n");
  EXPECT_TRUE(asked_.isEmpty()) << asked_.join('\n').toStdString();
  EXPECT_FALSE(QFile::exists(settings));
}

}  // namespace
