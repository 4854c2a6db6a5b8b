// The program builds its dialogs when they are first opened, after the
// language package may have been loaded: each must still come up in the
// package's language, and a package loaded later must reach the dialogs
// built meanwhile, as it reaches those built at start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "GuiTestSupport.h"
#include "IniFile.h"
#include "LngPackArchive.h"
#include "kv_SelLngForm.h"

namespace {

class DialogsBuiltOnUse : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid() && unpack_.isValid());
    // Without its splash picture: a load through the selection shows none.
    PackLngFolder(KV_TEST_DATA "/../../resources/lang/en", package_,
                  {"header.ini", "langfile.ini"});
    oldTemp_ = qgetenv("TEMP");
    qputenv("TEMP", unpack_.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("TEMP", oldTemp_); }

  // The window as the program makes it, with packageAtStart stored (or no
  // package), shown.
  std::unique_ptr<TMainForm> Start(const std::string& packageAtStart) {
    {
      IniFile file(ini_);
      file.WriteString("Main", "LangPack", packageAtStart);
      file.UpdateFile();
    }
    TMainFormOptions o = TestOptions(ini_);
    o.LngLoad.ExecutablePath = "/usr/local/bin/KVCalc";
    o.LngLoad.ShowMessage = [](QMessageBox::Icon, const QString&, const QString& text) {
      ADD_FAILURE() << "package box: " << text.toStdString();
    };
    auto form = std::make_unique<TMainForm>(std::move(o));
    form->BuildDialogsOnFirstUse();
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  // Triggers the action and hands the modal window it opens to answer,
  // which must close it.
  static void Answer(QWidget& form, const char* action,
                     const std::function<void(QDialog*)>& answer) {
    int answered = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
          dialog && !answered++)
        answer(dialog);
    });
    timer.start(10);
    Action(form, action)->trigger();
    EXPECT_EQ(answered, 1) << action;
  }

  // The title a modal dialog of the action shows.
  static QString TitleOf(QWidget& form, const char* action) {
    QString title;
    Answer(form, action, [&title](QDialog* dialog) {
      title = dialog->windowTitle();
      dialog->reject();
    });
    return title;
  }

  QTemporaryDir dir_, unpack_;
  const std::string package_ = dir_.filePath("en.klp").toStdString();
  const std::string ini_ = dir_.filePath("KVCalc.INI").toStdString();
  QByteArray oldTemp_;
};

TEST_F(DialogsBuiltOnUse, ABuiltDialogSpeaksThePackageLoadedAtStart) {
  const auto form = Start(package_);
  EXPECT_EQ(TitleOf(*form, "aManageVars"), "Manage variables");
  // The About window keeps its own texts; the help window it brings along
  // is translated.
  EXPECT_EQ(TitleOf(*form, "aAbout"), "Info");
  auto* help = form->findChild<QWidget*>("HelpForm");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->windowTitle(), "Help");
  EXPECT_EQ(help->findChild<QLabel*>("lblHelpFind")->text(), "&Find:");
}

TEST_F(DialogsBuiltOnUse, APackageChosenLaterReachesTheDialogsBuiltBefore) {
  const auto form = Start("");
  EXPECT_EQ(TitleOf(*form, "aManageVars"), "Variablen verwalten");
  EXPECT_EQ(TitleOf(*form, "aAbout"), "Info");

  Answer(*form, "aLoadLngDLL", [this](QDialog* dialog) {
    auto* selection = qobject_cast<TSelLngDlg*>(dialog);
    ASSERT_NE(selection, nullptr);
    selection->rbCustom->setChecked(true);
    selection->ebCustom->setText(QString::fromStdString(package_));
    dialog->accept();
  });
  EXPECT_EQ(TitleOf(*form, "aManageVars"), "Manage variables");
  auto* help = form->findChild<QWidget*>("HelpForm");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->windowTitle(), "Help");
}

}  // namespace
