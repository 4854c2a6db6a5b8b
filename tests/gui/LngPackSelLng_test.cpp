// The language selection dialog: its layout, the list of packages beside the
// executable, the preset from the stored choice, the radio logic, what OK
// and Cancel return, and the browse button. The dialog's modal run is
// answered by the test through RunModal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "LngPackArchive.h"
#include "kv_SelLngForm.h"

// Failures show texts, not UTF-16 units.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

class LngPackSelLng : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(exeDir.isValid() && elsewhere.isValid() && installed.isValid());
    dlg.ExecutableFolder = exeDir.path();
    dlg.SharedFolder = installed.path();
  }
  std::string Touch(const QTemporaryDir& dir, const QString& name) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return dir.filePath(name).toStdString();
  }
  // Runs Execute; while the dialog "shows", look() sees it and answers.
  bool Run(std::string& fileName, const std::function<int()>& look) {
    dlg.RunModal = [&look](QDialog*) { return look(); };
    return dlg.Execute(fileName);
  }
  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < dlg.cbFound->count(); ++i) entries << dlg.cbFound->itemText(i);
    return entries;
  }
  QString Checked() const {
    for (QRadioButton* rb : {dlg.rbNone, dlg.rbFound, dlg.rbCustom})
      if (rb->isChecked()) return rb->objectName();
    return "none checked";
  }
  // Which of cbFound, ebCustom, btnCustom are enabled, as three letters.
  QString Enabled() const {
    return QString(dlg.cbFound->isEnabled() ? "L" : "-") + (dlg.ebCustom->isEnabled() ? "E" : "-") +
           (dlg.btnCustom->isEnabled() ? "B" : "-");
  }

  QTemporaryDir exeDir, elsewhere, installed;
  TSelLngDlg dlg;
};

TEST_F(LngPackSelLng, LayoutCaptionsAndTabOrder) {
  EXPECT_EQ(dlg.windowTitle(), "Sprache wählen");
  EXPECT_EQ(dlg.size(), QSize(337, 201));
  EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());  // not resizable
  const struct {
    QWidget* widget;
    QString caption;
    QRect place;
  } rows[] = {
      {dlg.grpLanguage, "Sprache", {8, 8, 321, 153}},
      {dlg.rbNone, "Keine (Deutsch)", {16, 24, 289, 17}},
      {dlg.rbFound, "Eine der Gefundenen:", {16, 48, 289, 17}},
      {dlg.cbFound, "", {48, 68, 257, 21}},
      {dlg.rbCustom, "Sprachpacket suchen:", {16, 96, 289, 17}},
      {dlg.ebCustom, "", {48, 116, 185, 21}},
      {dlg.btnCustom, "Durchsuchen", {232, 115, 75, 25}},
      {dlg.btnOK, "OK", {176, 168, 75, 25}},
      {dlg.btnCancel, "Abbrechen", {256, 168, 75, 25}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.widget->objectName().toStdString());
    EXPECT_EQ(row.widget->geometry(), row.place);
    if (auto* button = qobject_cast<QAbstractButton*>(row.widget)) {
      EXPECT_EQ(button->text(), row.caption);
    }
  }
  EXPECT_EQ(dlg.grpLanguage->title(), "Sprache");
  for (QWidget* w : QList<QWidget*>{dlg.rbNone, dlg.rbFound, dlg.cbFound, dlg.rbCustom,
                                    dlg.ebCustom, dlg.btnCustom})
    EXPECT_EQ(w->parentWidget(), dlg.grpLanguage);
  EXPECT_TRUE(dlg.btnOK->isDefault());
  EXPECT_TRUE(dlg.ebCustom->isReadOnly());

  QList<QWidget*> chain;
  QWidget* w = dlg.rbNone;
  for (int i = 0; i < 8; ++i, w = w->nextInFocusChain()) chain << w;
  EXPECT_EQ(chain, QList<QWidget*>({dlg.rbNone, dlg.rbFound, dlg.rbCustom, dlg.cbFound,
                                    dlg.ebCustom, dlg.btnCustom, dlg.btnOK, dlg.btnCancel}));
}

TEST_F(LngPackSelLng, ListsThePackagesBesideTheExecutableSorted) {
  for (const char* name : {"fr.KLP", "en.klp", "notes.txt", "swiss.de.klp", "Deutsch.klp"})
    Touch(exeDir, name);
  QDir(exeDir.path()).mkdir("folder.klp");
  std::string fileName;
  Run(fileName, [&] {
    EXPECT_EQ(Entries(), QStringList({"Deutsch", "en", "fr", "swiss.de"}));
    EXPECT_TRUE(dlg.rbFound->isEnabled());
    EXPECT_EQ(dlg.cbFound->currentText(), "Deutsch");
    EXPECT_EQ(Checked(), "rbNone");
    EXPECT_EQ(Enabled(), "---");
    return QDialog::Rejected;
  });

  // Without packages the choice is not offered.
  QTemporaryDir empty;
  dlg.ExecutableFolder = empty.path();
  Run(fileName, [&] {
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_FALSE(dlg.rbFound->isEnabled());
    return QDialog::Rejected;
  });
}

// A package is listed by the language its header names; two of one
// language by their files too; one without a name by its file name.
TEST_F(LngPackSelLng, PackagesAreListedByTheLanguageTheirHeaderNames) {
  const auto pack = [this](const char* name, const std::string& header) {
    QFile f(exeDir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const std::string bytes = BuildLngPack({{"header.ini", header}, {"langfile.ini", ""}});
    f.write(bytes.data(), qint64(bytes.size()));
  };
  pack("en.klp", "[Main]\r\nLanguage=English\r\n");
  pack("gb.klp", "[Main]\r\nLanguage=English\r\n");
  pack("fr.klp",
       "[Main]\r\nLanguage=Fran\xE7"
       "ais\r\n");
  pack("xx.klp", "[Main]\r\nVersion=1\r\n");
  Touch(exeDir, "broken.klp");
  std::string fileName = exeDir.filePath("fr.klp").toStdString();
  const bool ok = Run(fileName, [&] {
    EXPECT_EQ(Entries(), QStringList({"broken", "English (en)", "English (gb)",
                                      QString::fromUtf8("Fran\xC3\xA7"
                                                        "ais"),
                                      "xx"}));
    EXPECT_EQ(Checked(), "rbFound");
    EXPECT_EQ(dlg.cbFound->currentText(), QString::fromUtf8("Fran\xC3\xA7"
                                                            "ais"));
    dlg.SelectFoundEntry("GB");  // by the file's name, as before
    EXPECT_EQ(dlg.cbFound->currentText(), "English (gb)");
    dlg.SelectFoundEntry("english (en)");
    EXPECT_EQ(dlg.cbFound->currentText(), "English (en)");
    return QDialog::Accepted;
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(fileName, QDir::toNativeSeparators(exeDir.filePath("en.klp")).toStdString());
}

// An installed program keeps its packages in share/korvane-taschenrechner,
// not beside /usr/bin/KVCalc; they are listed with those beside the
// executable, which hide installed ones of the same name.
TEST_F(LngPackSelLng, InstalledPackagesAreListedToo) {
  const std::string en = Touch(installed, "en.klp");
  Touch(installed, "FR.klp");
  const std::string fr = Touch(exeDir, "fr.klp");
  std::string fileName;
  ASSERT_TRUE(Run(fileName, [&] {
    EXPECT_EQ(Entries(), QStringList({"en", "fr"}));
    dlg.rbFound->setChecked(true);
    dlg.cbFound->setCurrentIndex(0);
    return QDialog::Accepted;
  }));
  EXPECT_EQ(fileName, QDir::toNativeSeparators(QString::fromStdString(en)).toStdString());

  // The stored installed package is preset in the list; the one beside the
  // executable is taken for fr.
  ASSERT_TRUE(Run(fileName, [&] {
    EXPECT_EQ(Checked(), "rbFound");
    EXPECT_EQ(dlg.cbFound->currentText(), "en");
    dlg.cbFound->setCurrentIndex(1);
    return QDialog::Accepted;
  }));
  EXPECT_EQ(fileName, QDir::toNativeSeparators(QString::fromStdString(fr)).toStdString());

  // A hidden installed package stays a choice of its own, by its path.
  fileName = installed.filePath("FR.klp").toStdString();
  ASSERT_TRUE(Run(fileName, [&] {
    EXPECT_EQ(Checked(), "rbCustom");
    return QDialog::Accepted;
  }));
  EXPECT_EQ(fileName, installed.filePath("FR.klp").toStdString());
}

TEST_F(LngPackSelLng, PresetFromTheStoredChoice) {
  const std::string inside = Touch(exeDir, "swiss.de.klp");
  Touch(exeDir, "en.klp");
  const std::string outside = Touch(elsewhere, "it.klp");
  const std::string noExtension = Touch(exeDir, "english.pack");
  const struct {
    const char* what;
    std::string stored;
    QString checked;
    QString enabled;
    QString entry;   // selected in the list
    QString custom;  // in the edit line
  } cases[] = {
      {"nothing stored", "", "rbNone", "---", "en", ""},
      {"a file gone missing", exeDir.filePath("gone.klp").toStdString(), "rbNone", "---", "en", ""},
      {"beside the executable", inside, "rbFound", "L--", "swiss.de", ""},
      {"elsewhere", outside, "rbCustom", "-EB", "en", QString::fromStdString(outside)},
      {"beside it without the extension", noExtension, "rbCustom", "-EB", "en",
       QString::fromStdString(noExtension)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dlg.ebCustom->clear();
    std::string fileName = c.stored;
    const bool ok = Run(fileName, [&] {
      EXPECT_EQ(Checked(), c.checked);
      EXPECT_EQ(Enabled(), c.enabled);
      EXPECT_EQ(dlg.cbFound->currentText(), c.entry);
      EXPECT_EQ(dlg.ebCustom->text(), c.custom);
      return QDialog::Accepted;
    });
    // OK without a change keeps what was stored (a missing file: none).
    EXPECT_TRUE(ok);
    EXPECT_EQ(fileName, c.what == std::string("a file gone missing") ? "" : c.stored);
  }
}

TEST_F(LngPackSelLng, OkReturnsTheChoiceCancelLeavesItAlone) {
  Touch(exeDir, "swiss.de.klp");
  Touch(exeDir, "fr.KLP");
  const std::string stored = "/somewhere/old.klp";
  const QString folder = QDir::toNativeSeparators(exeDir.path()) + QDir::separator();
  const struct {
    const char* what;
    std::function<void()> choose;
    int result;
    bool returned;
    std::string fileName;
  } cases[] = {
      {"a listed entry",
       [&] {
         dlg.rbFound->setChecked(true);
         dlg.SelectFoundEntry("SWISS.DE");
       },
       QDialog::Accepted, true, (folder + "swiss.de.klp").toStdString()},
      // The entry's own file: fr.KLP is not fr.klp on this system.
      {"an entry with the extension in capitals",
       [&] {
         dlg.rbFound->setChecked(true);
         dlg.SelectFoundEntry("fr");
       },
       QDialog::Accepted, true, (folder + "fr.KLP").toStdString()},
      {"none", [&] { dlg.rbNone->setChecked(true); }, QDialog::Accepted, true, ""},
      {"a browsed file",
       [&] {
         dlg.rbCustom->setChecked(true);
         dlg.ebCustom->setText("/data/x.klp");
       },
       QDialog::Accepted, true, "/data/x.klp"},
      {"cancel", [&] { dlg.rbNone->setChecked(true); }, QDialog::Rejected, false, stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string fileName = stored;
    EXPECT_EQ(Run(fileName,
                  [&] {
                    c.choose();
                    return c.result;
                  }),
              c.returned);
    EXPECT_EQ(fileName, c.fileName);
  }
}

TEST_F(LngPackSelLng, RadioButtonsEnableTheirControls) {
  Touch(exeDir, "en.klp");
  std::string fileName;
  Run(fileName, [&] {
    dlg.rbFound->click();
    EXPECT_EQ(Enabled(), "L--");
    dlg.rbCustom->click();
    EXPECT_EQ(Enabled(), "-EB");
    dlg.rbNone->click();
    EXPECT_EQ(Enabled(), "---");
    dlg.rbCustom->click();
    return QDialog::Rejected;
  });
  // Every run starts from "Keine (Deutsch)".
  Run(fileName, [&] {
    EXPECT_EQ(Checked(), "rbNone");
    EXPECT_EQ(Enabled(), "---");
    return QDialog::Rejected;
  });
}

TEST_F(LngPackSelLng, SelectFoundEntryIgnoresCaseAndTakesTheLastMatch) {
  // Names equal but for case are two packages here; both are listed.
  for (const char* name : {"EN.klp", "en.klp", "fr.klp"}) Touch(exeDir, name);
  std::string fileName = exeDir.filePath("en.klp").toStdString();
  Run(fileName, [&] {
    EXPECT_EQ(Entries(), QStringList({"EN", "en", "fr"}));
    // The stored file itself is preselected, not its namesake.
    EXPECT_EQ(dlg.cbFound->currentIndex(), 1);
    dlg.SelectFoundEntry("FR");
    EXPECT_EQ(dlg.cbFound->currentIndex(), 2);
    dlg.SelectFoundEntry("En");
    EXPECT_EQ(dlg.cbFound->currentIndex(), 1);  // the last of the two
    dlg.SelectFoundEntry("de");
    EXPECT_EQ(dlg.cbFound->currentIndex(), 1);  // no match: unchanged
    return QDialog::Rejected;
  });
}

TEST_F(LngPackSelLng, BrowseStartsFromTheEditLineAndTakesTheChosenFile) {
  QString askedName, askedFolder, askedFilter;
  QString answer;
  dlg.AskPackageFile = [&](QWidget*, const QString& name, const QString& folder,
                           const QString& filter) {
    askedName = name;
    askedFolder = folder;
    askedFilter = filter;
    return answer;
  };
  const std::string stored = Touch(elsewhere, "it.klp");
  std::string fileName = stored;
  const bool ok = Run(fileName, [&] {
    answer = elsewhere.filePath("other.klp");  // need not exist
    dlg.btnCustom->click();
    EXPECT_EQ(askedName, QString::fromStdString(stored));
    EXPECT_EQ(askedFolder, elsewhere.path() + "/");
    EXPECT_EQ(askedFilter, "Korvane Language Package (*.klp)|*.klp");
    EXPECT_EQ(dlg.ebCustom->text(), elsewhere.filePath("other.klp"));
    answer.clear();  // cancelled: the edit line keeps its text
    dlg.btnCustom->click();
    EXPECT_EQ(dlg.ebCustom->text(), elsewhere.filePath("other.klp"));
    return QDialog::Accepted;
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(fileName, elsewhere.filePath("other.klp").toStdString());

  // The edit line keeps its text into the next run when the preset does not replace it.
  fileName.clear();
  Run(fileName, [&] {
    EXPECT_EQ(dlg.ebCustom->text(), elsewhere.filePath("other.klp"));
    return QDialog::Rejected;
  });
}

}  // namespace
