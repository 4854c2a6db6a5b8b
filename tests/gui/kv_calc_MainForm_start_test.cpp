// The main window's start from its settings file: the restored expression is
// ready to be replaced or repeated, and a settings file that cannot be read is
// said so, asked nothing about, and never written over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "kv_SelLngForm.h"
#include "kv_calc_MainForm.h"

namespace {

QString E(const QString& expression, const QString& result) {
  return expression + QChar(0xA4) + result;
}

// A key as the user types it: to whatever has the keyboard focus.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

class MainFormStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ini_ = dir_.filePath("KVCalc.INI");
    // The language question answers Cancel and is counted.
    selLng_.RunModal = [this](QDialog*) {
      ++languageAsked_;
      return int(QDialog::Rejected);
    };
  }

  std::unique_ptr<TMainForm> Open() {
    TMainFormOptions o = TestOptions();
    o.SettingsFile = ini_.toStdString();
    o.Regional = TRegionalSettings{};
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    o.AskQuitWithoutSaving = [this](QWidget*) {
      ++quitAsked_;
      return true;
    };
    auto form = std::make_unique<TMainForm>(std::move(o));
    form->SetDialogs(nullptr, nullptr, &selLng_);
    return form;
  }

  // Shown and active, as at a real start.
  std::unique_ptr<TMainForm> OpenShown() {
    auto form = Open();
    EXPECT_TRUE(ShowActive(form.get()));
    EXPECT_TRUE(Parts(*form).edit->hasFocus());
    return form;
  }

  QTemporaryDir dir_;
  QString ini_;
  TSelLngDlg selLng_;
  QStringList errors_;
  int languageAsked_ = 0;
  int quitAsked_ = 0;
};

// A restart after "$close" must not turn "x+1" into "$closex+1".
TEST_F(MainFormStartTest, TheRestoredExpressionIsReplacedByTheFirstKeyOrRepeatedByEnter) {
  struct {
    const char* stored;
    std::vector<Qt::Key> typed;
    QString entry;
  } const rows[] = {
      {"$close", {Qt::Key_X, Qt::Key_Plus, Qt::Key_1}, E("x+1", "1")},
      {"1+2", {}, E("1+2", "3")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored);
    WriteBytes(ini_,
               QByteArray("[Main]\r\nLangPack=\r\n[Window]\r\nExpression=") + row.stored + "\r\n");
    auto form = OpenShown();
    const Parts ui(*form);
    EXPECT_EQ(ui.edit->selectedText(), row.stored);
    for (Qt::Key k : row.typed) Key(k);
    Key(Qt::Key_Return);
    EXPECT_EQ(Entries(ui.list), QStringList{row.entry});
    form->Calculator().History.Clear();  // so that the close does not matter for the next row
    form->close();
  }
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// Also at a first start, after the language question.
TEST_F(MainFormStartTest, AfterTheLanguageQuestionTheRestoredExpressionIsSelected) {
  WriteBytes(ini_, "[Window]\r\nExpression=2*3\r\n");
  auto form = OpenShown();
  EXPECT_EQ(languageAsked_, 1);
  EXPECT_EQ(Parts(*form).edit->selectedText(), "2*3");
}

// Unreadable: a folder in the file's place (unreadable for anybody), or the
// file with mode 000 where file modes are enforced.
TEST_F(MainFormStartTest, AnUnreadableSettingsFileIsReportedAndLeftAsItIs) {
  const QByteArray stored =
      "[Main]\r\nSaveConf=2310\r\n[HistoryList]\r\nCount=1\r\nExpression0=1+1\r\nResult0=2\r\n";
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "a folder in its place" : "mode 000");
    errors_.clear();
    languageAsked_ = quitAsked_ = 0;
    QFile::remove(ini_);
    QDir(ini_).removeRecursively();
    std::unique_ptr<FileModesEnforced> enforced;
    if (folder) {
      ASSERT_TRUE(QDir().mkdir(ini_));
      WriteBytes(ini_ + "/inside", stored);
    } else {
      WriteBytes(ini_, stored);
      enforced = std::make_unique<FileModesEnforced>();
      if (!enforced->Effective()) GTEST_SKIP() << "file modes are not enforced here";
      ASSERT_EQ(chmod(ini_.toLocal8Bit().constData(), 0), 0);
    }

    auto form = OpenShown();
    const Parts ui(*form);
    ASSERT_EQ(errors_.size(), 1);
    EXPECT_TRUE(errors_[0].contains(ini_)) << errors_[0].toStdString();
    EXPECT_TRUE(errors_[0].contains("kann nicht gelesen werden")) << errors_[0].toStdString();
    EXPECT_TRUE(
        errors_[0].contains(QString::fromUtf8("nichts von dieser Datei wird überschrieben")))
        << errors_[0].toStdString();
    EXPECT_EQ(languageAsked_, 0) << "the stored choice is unknown, not missing";
    EXPECT_EQ(Count(ui.list), 0);

    // Work; $save refuses with the same message and adds no entry.
    ui.edit->setText("6*7");
    Action(*form, "aCalculate")->trigger();
    ui.edit->setText("$save all");
    Action(*form, "aCalculate")->trigger();
    ASSERT_EQ(errors_.size(), 2) << errors_.join('\n').toStdString();
    EXPECT_EQ(errors_[1], errors_[0]);
    EXPECT_EQ(Entries(ui.list), QStringList{QString::fromUtf8("6*7\u00a442")});
    // Then end the normal way: no question, no further error, nothing written.
    Action(*form, "aExit")->trigger();
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(errors_.size(), 2) << errors_.join('\n').toStdString();
    EXPECT_EQ(quitAsked_, 0);
    if (folder) {
      EXPECT_TRUE(QFileInfo(ini_).isDir());
      EXPECT_EQ(QDir(ini_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                QStringList{"inside"});
      EXPECT_EQ(ReadBytes(ini_ + "/inside"), stored);
    } else {
      struct stat st;
      ASSERT_EQ(stat(ini_.toLocal8Bit().constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0u);
      chmod(ini_.toLocal8Bit().constData(), 0644);
      enforced.reset();
      EXPECT_EQ(ReadBytes(ini_), stored);
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"KVCalc.INI"})
        << "no file beside it either";
  }
}

}  // namespace
