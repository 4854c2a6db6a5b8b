// The main window's import and its export types: the file and type come from
// the dialog hooks, the written files are those of the export builders, an
// export file comes back through the window with Replace or Add, a text file
// is calculated line by line, and a refused file or a cancel changes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

#include "ExportFile.h"
#include "GuiTestSupport.h"
#include "ImportFile.h"
#include "kv_calc_ManageVarsForm.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), qsizetype(text.size()));
}

// Runs answer on the modal dialog of type T once it shows, from inside its
// own event loop.
template <class T>
void AnswerWhenShown(const std::function<void(T*)>& answer) {
  auto* timer = new QTimer(qApp);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      answer(dialog);
    }
  });
  timer->start(10);
}

class MainFormImportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString Path(const char* name) const { return dir_.filePath(name); }

  std::unique_ptr<TMainForm> Open() {
    TMainFormOptions o = TestOptions(Path("KVCalc.INI").toStdString());
    o.AskExportFile = [this](QWidget*, const QString&) { return exportAnswer_; };
    o.AskImportFile = [this](QWidget*, const QString& lastName) {
      offeredImportNames_ << lastName;
      return importAnswer_;
    };
    o.AskImportMode = [this](QWidget*) {
      ++modeAsked_;
      return modeAnswer_;
    };
    o.AskImportQuestion = [this](QWidget*, const QString& question) {
      questions_ << question;
      return questionAnswer_;
    };
    o.ShowError = [this](QWidget*, const QString& message) { errors_ << message; };
    o.ShowWarning = [this](QWidget*, const QString& message) { warnings_ << message; };
    o.AskQuitWithoutSaving = [](QWidget*) { return true; };
    auto form = std::make_unique<TMainForm>(std::move(o));
    vars_ = new TManageVarsForm(form.get());  // the window owns it
    form->SetDialogs(vars_, nullptr, nullptr);
    return form;
  }

  std::unique_ptr<TMainForm> OpenShown() {
    auto form = Open();
    EXPECT_TRUE(ShowActive(form.get()));
    return form;
  }

  static void Run(TMainForm& form, const QString& text) {
    Parts(form).edit->setText(text);
    Action(form, "aCalculate")->trigger();
  }

  void Export(TMainForm& form, const QString& name, std::string_view filter) {
    exportAnswer_ = {name, QString::fromUtf8(filter)};
    Action(form, "aExport")->trigger();
  }

  void Import(TMainForm& form, const QString& name, std::optional<TImportMode> mode = {}) {
    importAnswer_ = name;
    modeAnswer_ = mode;
    Action(form, "aImport")->trigger();
  }

  // The variables dialog filled and shown as its action leaves it (without
  // its nested loop), then its table.
  QStringList ShownVariables(TMainForm& form) {
    vars_->SetCalculator(&form.Calculator());
    vars_->FillVarList();
    vars_->show();
    return TableVariables();
  }
  // The table as it stands, "name=value" per row.
  QStringList TableVariables() const {
    QStringList rows;
    for (int row = 0; row < vars_->vleVars->rowCount(); ++row)
      rows << vars_->vleVars->item(row, 0)->text() + "=" + vars_->vleVars->item(row, 1)->text();
    return rows;
  }

  QTemporaryDir dir_;
  TManageVarsForm* vars_ = nullptr;
  TExportChoice exportAnswer_;
  QString importAnswer_;
  std::optional<TImportMode> modeAnswer_;
  QStringList offeredImportNames_;
  int modeAsked_ = 0;
  bool questionAnswer_ = false;  // the careful answer, Nein
  QStringList questions_;
  QStringList errors_, warnings_;
};

// ---------------------------------------------------------------- export types

TEST_F(MainFormImportTest, EachTypeOfTheExportDialogWritesItsFormatUnderTheNameAsGiven) {
  auto form = Open();
  for (const char* line : {"$def a 1.5", "2*3", "1/0", "=1+1"}) Run(*form, line);
  TCalculator& calc = form->Calculator();
  const auto& entries = calc.History.Entries();

  // The text type, chosen or not, is the file $export writes, byte for byte.
  Export(*form, Path("text"), ExportFilterText);
  Export(*form, Path("unknown type"), "");
  Run(*form, "$export " + Path("command.txt"));
  EXPECT_EQ(ReadBytes(Path("text")), ReadBytes(Path("command.txt")));
  EXPECT_EQ(ReadBytes(Path("unknown type")), ReadBytes(Path("command.txt")));

  Export(*form, Path("table"), ExportFilterCsv);
  Export(*form, Path("page"), ExportFilterHtml);
  EXPECT_EQ(ReadBytes(Path("table")), Bytes(BuildCsvText(entries, calc.Vars, '.')));
  EXPECT_TRUE(ReadBytes(Path("table")).startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(ReadBytes(Path("page")), Bytes(BuildHtmlText(entries, calc.Vars, '.')));
  EXPECT_TRUE(ReadBytes(Path("page")).contains("<html"));
  EXPECT_FALSE(QFile::exists(Path("table.csv")));
  EXPECT_FALSE(QFile::exists(Path("page.html")));
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

// ---------------------------------------------------------------- import

TEST_F(MainFormImportTest, ImportIsInTheFileMenuAfterExportWithAShortcutNoOtherActionHas) {
  auto form = Open();
  QAction* import = Action(*form, "aImport");
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->text(), "Importieren...");
  EXPECT_EQ(import->shortcut(), QKeySequence("Ctrl+O"));
  for (QAction* other : form->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
    if (other != import) {
      EXPECT_FALSE(other->shortcuts().contains(import->shortcut()))
          << other->objectName().toStdString();
    }

  auto* file = form->menuBar()->findChild<QMenu*>("hmFile");
  ASSERT_NE(file, nullptr);
  QStringList items;
  for (QAction* item : file->actions()) items << item->objectName();
  EXPECT_EQ(items, (QStringList{"Exportieren1", "Importieren1", "N1", "Beenden1"}));
  EXPECT_EQ(file->actions()[1]->text(),
            "Importieren...\t" + import->shortcut().toString(QKeySequence::NativeText));
}

TEST_F(MainFormImportTest, AnExportFileComesBackWithReplaceAndTheVariablesDialogShowsIt) {
  auto form = OpenShown();
  for (const char* line : {"$def a 1.5", "$def b 2", "2*3", "1/0"}) Run(*form, line);
  const QStringList exported = Entries(Parts(*form).list);
  const QStringList exportedVars = ShownVariables(*form);
  Export(*form, Path("round.txt"), ExportFilterText);

  // What Replace must remove: later entries, a changed and a new variable.
  for (const char* line : {"$def a 7", "$def c 3", "4+4"}) Run(*form, line);
  EXPECT_EQ(ShownVariables(*form), (QStringList{"a=7", "b=2", "c=3"}));

  Import(*form, Path("round.txt"), TImportMode::Replace);
  EXPECT_EQ(modeAsked_, 1);
  EXPECT_EQ(Entries(Parts(*form).list), exported);
  EXPECT_EQ(TableVariables(), exportedVars) << "the open dialog is filled anew";
  EXPECT_EQ(exportedVars, (QStringList{"a=1.5", "b=2"}));
  Run(*form, "a+b");
  EXPECT_EQ(Text(Parts(*form).list, 0),
            "a+b\xC2\xA4"
            "3.5");
  Run(*form, "c");
  EXPECT_TRUE(Text(Parts(*form).list, 0).contains("ERROR")) << "c was removed from the engine";
  EXPECT_EQ(offeredImportNames_, QStringList{""});
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join('\n').toStdString();
}

TEST_F(MainFormImportTest, AddPutsTheFileOnTopAndMakesItsNewestEntryTheChosenOne) {
  auto form = OpenShown();
  const Parts ui(*form);
  for (const char* line : {"$def a 1", "10+1"}) Run(*form, line);
  const QStringList file = Entries(ui.list);
  Export(*form, Path("add.txt"), ExportFilterText);

  Run(*form, "$def a 5");
  Run(*form, "$def z 9");
  Run(*form, "20+2");
  const QStringList before = Entries(ui.list);
  ui.list->setFocus();
  SetCurrentRow(ui.list, 1);

  Import(*form, Path("add.txt"), TImportMode::Add);
  EXPECT_EQ(Entries(ui.list), file + before);
  EXPECT_EQ(ShownVariables(*form), (QStringList{"a=1", "z=9"})) << "the file's value wins";
  EXPECT_FALSE(ui.list->selectionModel()->hasSelection());
  EXPECT_TRUE(ui.edit->hasFocus());
  // The entry actions take the newest imported one.
  ui.edit->clear();
  Action(*form, "aGetRes")->trigger();
  EXPECT_EQ(ui.edit->text(), "11");
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();
}

TEST_F(MainFormImportTest, ATextFileIsCalculatedLineByLineAndItsCloseIsRefused) {
  auto form = OpenShown();
  const Parts ui(*form);
  Run(*form, "1+1");
  const QString unwritable = Path("no folder") + "/x.txt";
  WriteBytes(Path("lines.txt"),
             "$def q 4\r\n\r\nq*2\r\n$close\r\n$export " + unwritable.toUtf8() + "\r\n1/0\r\n");

  Import(*form, Path("lines.txt"));
  EXPECT_EQ(modeAsked_, 0) << "a text file has no mode";
  const QStringList entries = Entries(ui.list);
  ASSERT_EQ(entries.size(), 5) << entries.join('\n').toStdString();
  EXPECT_TRUE(
      entries[0].startsWith("1/0\xC2\xA4"
                            "ERROR"));
  EXPECT_EQ(entries[1], "$close\xC2\xA4" + QString::fromUtf8(ImportCloseRefused));
  EXPECT_EQ(entries[2],
            "q*2\xC2\xA4"
            "8");
  EXPECT_EQ(entries[4],
            "1+1\xC2\xA4"
            "2");
  // The failed $export added no entry; the warning says so, with its line.
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].contains("Zeile 5: ")) << warnings_[0].toStdString();
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  QTest::qWait(50);  // a close would be queued
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormImportTest, ARefusedFileOrACancelChangesNothing) {
  auto form = OpenShown();
  const Parts ui(*form);
  for (const char* line : {"$def a 1", "5*5"}) Run(*form, line);
  Export(*form, Path("export.txt"), ExportFilterText);
  Run(*form, "6*6");
  WriteBytes(Path("binary"), QByteArray("1+1\r\n\x00\x01\x02\xFF", 9));
  const QStringList entries = Entries(ui.list);
  const QStringList vars = ShownVariables(*form);

  Import(*form, "");  // the file dialog cancelled
  EXPECT_EQ(modeAsked_, 0);
  Import(*form, Path("export.txt"), std::nullopt);  // Abbrechen
  EXPECT_EQ(modeAsked_, 1);
  EXPECT_TRUE(errors_.isEmpty()) << errors_.join('\n').toStdString();

  Import(*form, Path("binary"));
  Import(*form, Path("missing"));
  EXPECT_EQ(modeAsked_, 1);
  ASSERT_EQ(errors_.size(), 2);
  EXPECT_TRUE(errors_[0].contains("binary")) << errors_[0].toStdString();
  EXPECT_TRUE(errors_[1].contains("missing")) << errors_[1].toStdString();

  EXPECT_EQ(Entries(ui.list), entries);
  EXPECT_EQ(ShownVariables(*form), vars);
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join('\n').toStdString();
  EXPECT_EQ(offeredImportNames_, (QStringList{"", "", Path("export.txt"), Path("binary")}));
}

// ---------------------------------------------------------------- what an import asks first

// The window's own CSV and HTML come back like its text export, and the
// status line says how many entries came.
TEST_F(MainFormImportTest, TheOwnCsvAndHtmlExportsComeBack) {
  for (const std::string_view filter : {ExportFilterCsv, ExportFilterHtml}) {
    SCOPED_TRACE(std::string(filter));
    auto form = OpenShown();
    for (const char* line : {"$def a 1.5", "2*3", "1/0", "=1+1", "$title x,\"y\" <z>"})
      Run(*form, line);
    const QStringList exported = Entries(Parts(*form).list);
    const QStringList exportedVars = ShownVariables(*form);
    Export(*form, Path("table"), filter);
    for (const char* line : {"$def a 7", "4+4"}) Run(*form, line);

    Import(*form, Path("table"), TImportMode::Replace);
    EXPECT_EQ(Entries(Parts(*form).list), exported);
    EXPECT_EQ(ShownVariables(*form), exportedVars);
    EXPECT_TRUE(questions_.isEmpty()) << questions_.join('\n').toStdString();
    EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join('\n').toStdString();
    auto* status = form->findChild<QStatusBar*>("sbStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->currentMessage(), "Eintr\xC3\xA4ge importiert: 5");
    EXPECT_TRUE(status->isVisible());
  }
}

// A file someone sent may hold "$export ~/.bashrc": the import names such
// lines and runs them only when told to; Nein imports the rest.
TEST_F(MainFormImportTest, AnImportedExportIsNotRunSilently) {
  auto form = OpenShown();
  Run(*form, "$def a 5");
  WriteBytes(Path("victim"), "mine");
  const QByteArray lines =
      "$export " + Path("victim").toUtf8() + "\r\n$clearallvars\r\n2*2\r\na+1\r\n";
  WriteBytes(Path("sent.txt"), lines);

  Import(*form, Path("sent.txt"));
  ASSERT_EQ(questions_.size(), 1);
  EXPECT_EQ(
      questions_[0],
      "Die Datei enth\xC3\xA4lt Befehle, die Dateien schreiben oder Variablen l\xC3\xB6schen:\n"
      "Zeile 1: $export " +
          Path("victim") + "\nZeile 2: $clearallvars\n\nTrotzdem ausf\xC3\xBChren?");
  EXPECT_EQ(ReadBytes(Path("victim")), "mine");
  EXPECT_EQ(ShownVariables(*form), QStringList{"a=5"});
  const QStringList entries = Entries(Parts(*form).list);
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0],
            "a+1\xC2\xA4"
            "6");
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].contains("Zeile 1: nicht ausgef\xC3\xBChrt: $export"))
      << warnings_[0].toStdString();

  questionAnswer_ = true;  // Ja: the user trusts the file
  Import(*form, Path("sent.txt"));
  EXPECT_TRUE(ReadBytes(Path("victim")).startsWith("EXPRESSIONS (HISTORY)"));
  EXPECT_TRUE(Text(Parts(*form).list, 0).contains("ERROR")) << "a was cleared";
}

// Our own CSV taken for lines would have added an error per line; a file
// that mostly gives errors asks first, and Nein changes nothing.
TEST_F(MainFormImportTest, AFileOfMostlyErrorsAsksFirst) {
  auto form = OpenShown();
  Run(*form, "1+1");
  const QStringList before = Entries(Parts(*form).list);
  WriteBytes(Path("letter.txt"),
             "Liebe Leute,\r\nanbei die Zahlen:\r\n6*7\r\nViele Gr\xC3\xBC\xC3\x9F"
             "e\r\n");
  Import(*form, Path("letter.txt"));
  EXPECT_EQ(questions_, QStringList{"3 von 4 Zeilen ergeben Fehler. Trotzdem importieren?"});
  EXPECT_EQ(Entries(Parts(*form).list), before);

  questionAnswer_ = true;
  Import(*form, Path("letter.txt"));
  EXPECT_EQ(Entries(Parts(*form).list).size(), 5);
}

// More than 100,000 entries at once need a Ja; Nein takes the newest
// 100,000 of an export file.
TEST_F(MainFormImportTest, MoreEntriesThanTheCapAsk) {
  auto form = Open();
  std::vector<std::string> entries;
  for (size_t i = 0; i <= MaxImportEntries; ++i)
    entries.push_back(std::to_string(i) + "\xC2\xA4" + std::to_string(i));
  ExportToFile(Path("big.txt").toStdString(), entries, {}, '.');

  Import(*form, Path("big.txt"), TImportMode::Add);
  ASSERT_EQ(questions_.size(), 1);
  EXPECT_TRUE(questions_[0].startsWith("Die Datei ergibt 100001 Eintr\xC3\xA4ge."))
      << questions_[0].toStdString();
  const THistory& history = form->Calculator().History;
  EXPECT_EQ(history.Count(), MaxImportEntries);
  EXPECT_EQ(history[0], entries[0]);

  questionAnswer_ = true;
  Import(*form, Path("big.txt"), TImportMode::Replace);
  EXPECT_EQ(history.Count(), MaxImportEntries + 1);
}

// Abbrechen in the progress dialog puts history and variables back as they
// were before the import, the engine's values included.
TEST_F(MainFormImportTest, AbbrechenLeavesEverythingAsBefore) {
  TMainFormOptions o = TestOptions(Path("KVCalc.INI").toStdString());
  o.ImportProgressDelayMs = 0;
  o.AskImportFile = [this](QWidget*, const QString&) { return Path("long.txt"); };
  o.AskImportQuestion = [](QWidget*, const QString&) { return true; };  // run $clearvar
  TMainForm form(std::move(o));
  ASSERT_TRUE(ShowActive(&form));
  for (const char* line : {"$def a 1", "$def keep 2", "a*10"}) Run(form, line);
  const QStringList before = Entries(Parts(form).list);
  QByteArray lines = "$def a 99\r\n$clearvar keep\r\n$def new 3\r\n";
  for (int i = 0; i < 40000; ++i) lines += "SIN(" + QByteArray::number(i) + ")*COS(a)\r\n";
  WriteBytes(Path("long.txt"), lines);

  int shown = 0;
  AnswerWhenShown<QProgressDialog>([&](QProgressDialog* progress) {
    ++shown;
    EXPECT_EQ(progress->labelText(), "Importieren...");
    progress->cancel();
  });
  Action(form, "aImport")->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(Entries(Parts(form).list), before);
  Run(form, "a+keep");
  EXPECT_EQ(Text(Parts(form).list, 0),
            "a+keep\xC2\xA4"
            "3");
  Run(form, "new");
  EXPECT_TRUE(Text(Parts(form).list, 0).contains("ERROR"));
  EXPECT_EQ(form.Calculator().Vars.size(), 2u);
}

// ---------------------------------------------------------------- the dialogs themselves

// The dialog says what each type writes, the text file first and chosen;
// CSV and HTML add their suffix to a name typed without one, the text file
// writes the name as given, as $export does.
TEST_F(MainFormImportTest, TheSaveDialogOffersTheTextFileFirstAndWritesTheTypeChosen) {
  TMainFormOptions o = TestOptions(Path("KVCalc.INI").toStdString());
  o.AskExportFile = nullptr;
  TMainForm form(std::move(o));
  form.show();
  Run(form, "$def a 2");
  const TCalculator& calc = form.Calculator();
  const QByteArray text = Bytes(BuildExportText(calc.History.Entries(), calc.Vars, '.'));
  const QByteArray csv = Bytes(BuildCsvText(calc.History.Entries(), calc.Vars, '.'));
  const QByteArray html = Bytes(BuildHtmlText(calc.History.Entries(), calc.Vars, '.'));
  const struct {
    std::string_view type;
    const char* typed;
    const char* written;
    const QByteArray& bytes;
  } cases[] = {
      {ExportFilterText, "plain", "plain", text},
      {ExportFilterCsv, "chosen", "chosen.csv", csv},
      {ExportFilterCsv, "table.txt", "table.txt", csv},  // a suffix of its own stays
      {ExportFilterHtml, "page", "page.html", html},
      {ExportFilterHtml, "page.htm", "page.htm", html},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    QStringList offered;
    QString preselected;
    AnswerWhenShown<QFileDialog>([&](QFileDialog* dialog) {
      offered = dialog->nameFilters();
      preselected = dialog->selectedNameFilter();
      dialog->selectNameFilter(QString::fromUtf8(c.type.data(), qsizetype(c.type.size())));
      // The dialog comes with the last name typed; a name line with the
      // focus would keep it, as it keeps what the user types.
      if (QWidget* focused = dialog->focusWidget()) focused->clearFocus();
      dialog->selectFile(Path(c.typed));
      static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    });
    Action(form, "aExport")->trigger();
    EXPECT_EQ(offered,
              (QStringList{QString::fromUtf8(ExportFilterText), QString::fromUtf8(ExportFilterCsv),
                           QString::fromUtf8(ExportFilterHtml)}));
    EXPECT_EQ(preselected, "Textdatei, tabulatorgetrennt (*)");
    EXPECT_EQ(ReadBytes(Path(c.written)), c.bytes);
    if (QString(c.typed) != c.written) {
      EXPECT_FALSE(QFile::exists(Path(c.typed)));
    }
  }
}

TEST_F(MainFormImportTest, TheImportQuestionAnswersInGermanAndNeinAdds) {
  TMainFormOptions o = TestOptions(Path("KVCalc.INI").toStdString());
  o.AskImportMode = nullptr;
  o.AskImportFile = [this](QWidget*, const QString&) { return Path("twice.txt"); };
  TMainForm form(std::move(o));
  form.show();
  Run(form, "3+4");
  const QStringList once = Entries(Parts(form).list);
  ExportToFile(Path("twice.txt").toStdString(), form.Calculator().History.Entries(),
               form.Calculator().Vars, '.');
  QString question;
  QStringList buttons;
  AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
    question = box->text();
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    box->button(QMessageBox::No)->click();
  });
  Action(form, "aImport")->trigger();
  EXPECT_EQ(question, QString::fromUtf8(ImportQuestion));
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"&Ja", "&Nein", "Abbrechen"}));
  EXPECT_EQ(Entries(Parts(form).list), once + once);
}

}  // namespace
