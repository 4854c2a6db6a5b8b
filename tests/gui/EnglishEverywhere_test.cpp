// With the English package every text the user meets is English: the
// program is walked once without a package and once with it, through every
// window and dialog, and each text it shows (captions, tool tips,
// placeholders, titles, list rows, box texts, file types, and what the
// accessibility interface reads) is collected. A word of the German walk
// that the English walk still shows is a text the package does not reach.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>

#include "ExportFile.h"
#include "GuiTestSupport.h"
#include "IniFile.h"
#include "LngPackArchive.h"
#include "kv_SelLngForm.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_calc_PlotForm.h"

namespace {

// One text and where it was shown.
struct Shown {
  QString where;
  QString text;
};

class TextSweep {
 public:
  void Add(const QString& where, QString text) {
    // A menu item's shortcut after the tab is Qt's, in the system's language.
    if (const qsizetype tab = text.indexOf('\t'); tab >= 0) text.truncate(tab);
    if (!text.trimmed().isEmpty()) texts_.push_back({where, text});
  }

  // Everything a window holds, hidden parts included (a hidden label may
  // hold a text shown later): its widgets' texts, its actions and menus,
  // its lists' rows, and the accessibility tree a screen reader walks.
  void Window(const QString& where, QWidget* window) {
    Add(where, window->windowTitle());
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    // A window's own windows (dialogs, the help window) are read with it,
    // named by their own window.
    for (QWidget* w : widgets) Widget(where + "/" + Name(w->window()) + "/" + Name(w), w);
    for (QAction* a : window->findChildren<QAction*>()) {
      const QString at = where + "/" + Name(a);
      for (const QString& t : {a->text(), a->toolTip(), a->statusTip(), a->whatsThis()}) Add(at, t);
    }
    Accessible(where + " (accessible)", QAccessible::queryAccessibleInterface(window), 0);
  }

  const std::vector<Shown>& Texts() const { return texts_; }

 private:
  static QString Name(const QObject* o) {
    return o->objectName().isEmpty() ? QString(o->metaObject()->className()) : o->objectName();
  }

  void Widget(const QString& at, QWidget* w) {
    for (const QString& t : {w->toolTip(), w->statusTip(), w->whatsThis(), w->accessibleName(),
                             w->accessibleDescription()})
      Add(at, t);
    if (auto* label = qobject_cast<QLabel*>(w)) Add(at, label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) Add(at, button->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      Add(at, edit->placeholderText());
      Add(at, edit->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) Add(at, group->title());
    if (auto* menu = qobject_cast<QMenu*>(w)) Add(at, menu->title());
    if (auto* bar = qobject_cast<QStatusBar*>(w)) Add(at, bar->currentMessage());
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) Add(at, combo->itemText(i));
    if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
      const QAbstractItemModel* model = view->model();
      for (int c = 0; c < model->columnCount(); ++c)
        Add(at, model->headerData(c, Qt::Horizontal).toString());
      for (int r = 0; r < std::min(model->rowCount(), 200); ++r)
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::AccessibleTextRole)})
          Add(at, model->index(r, 0).data(role).toString());
    }
  }

  void Accessible(const QString& at, QAccessibleInterface* node, int depth) {
    if (!node || !node->isValid() || depth > 40 || ++nodes_ > 50000) return;
    for (auto t :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
      Add(at, node->text(t));
    for (int i = 0; i < node->childCount(); ++i) Accessible(at, node->child(i), depth + 1);
  }

  std::vector<Shown> texts_;
  int nodes_ = 0;
};

// Answers each modal window as it comes up, after the sweep has read it:
// message boxes with the next of the given buttons (else their escape
// button), file dialogs and other dialogs by cancelling.
class ModalAnswerer {
 public:
  ModalAnswerer(TextSweep& sweep, std::deque<QMessageBox::StandardButton> answers)
      : sweep_(sweep), answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start(10);
  }
  int Answered() const { return answered_; }

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    // A new box may take the address of the one before: a mark tells them apart.
    if (!modal || modal->property("swept").toBool()) return;
    modal->setProperty("swept", true);
    ++answered_;
    const QString where =
        modal->objectName().isEmpty() ? modal->metaObject()->className() : modal->objectName();
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // Qt's own dialog speaks Qt's language; its types are ours.
      for (const QString& type : files->nameFilters()) sweep_.Add(where + "/types", type);
      files->reject();
      return;
    }
    sweep_.Window(where, modal);
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QAbstractButton* button = box->escapeButton();
      if (!answers_.empty()) {
        button = box->button(answers_.front());
        answers_.pop_front();
      }
      if (button) {
        button->click();
        return;
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  }

  TextSweep& sweep_;
  std::deque<QMessageBox::StandardButton> answers_;
  QTimer timer_;
  int answered_ = 0;
};

// Words that are the same in both languages, or names.
const QSet<QString> kSameInBothLanguages = {"Korvane",  "English",  "Boltzmann", "Version",
                                            "Homepage", "Commands", "Division",  "Exponent",
                                            "Enter",    "Name",     "Status"};

// The words of a text a translation would change: names in capitals (SIN,
// PNG, ERROR), words with digits, commands, paths, file names and addresses
// are no such words.
QStringList Words(const QString& text) {
  static const QRegularExpression word(R"(\p{L}+)", QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression nameLike(R"([/\\_~@$*]|\w\.\w)");
  QStringList words;
  for (const QString& chunk : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
    if (chunk.contains(nameLike)) continue;
    for (auto it = word.globalMatch(chunk); it.hasNext();) {
      const QString w = it.next().captured();
      if (w.size() >= 3 && w != w.toUpper()) words << w;
    }
  }
  return words;
}

// Walks the program through every window and dialog, with the English
// package loaded at start or without a package.
std::vector<Shown> SweepProgram(bool english) {
  QTemporaryDir dir, unpack;
  EXPECT_TRUE(dir.isValid() && unpack.isValid());
  const std::string package = dir.filePath("en.klp").toStdString();
  PackLngFolder(KV_TEST_DATA "/../../resources/lang/en", package,
                {"header.ini", "langfile.ini", "splash.png"});
  const std::string ini = dir.filePath("KVCalc.INI").toStdString();
  {
    IniFile file(ini);
    file.WriteString("Main", "LangPack", english ? package : "");
    file.UpdateFile();
  }
  const QByteArray oldTemp = qgetenv("TEMP");
  qputenv("TEMP", unpack.path().toLocal8Bit());

  TextSweep sweep;
  const auto collect = [&sweep](const QString& where) {
    return [&sweep, where](QWidget*, const QString& text) { sweep.Add(where, text); };
  };
  TMainFormOptions o = TestOptions(ini);
  o.LngLoad.ExecutablePath = "/usr/local/bin/KVCalc";
  o.LngLoad.ShowMessage = [](QMessageBox::Icon, const QString&, const QString& text) {
    ADD_FAILURE() << "package box: " << text.toStdString();
  };
  o.Plot.ShowError = collect("plot error box");
  o.Plot.ShowWarning = collect("plot warning box");
  o.Plot.AskSaveFile = [&sweep](QWidget*, const QString& caption, const QString& filter,
                                const QString& suggested) {
    sweep.Add("picture dialog", caption);
    sweep.Add("picture dialog", filter);
    sweep.Add("picture dialog", QFileInfo(suggested).completeBaseName());
    return QString();
  };
  o.ShowWarning = collect("warning box");
  o.AskExportFile = nullptr;  // the real dialogs and boxes, answered by the answerer
  o.AskImportMode = nullptr;
  o.AskImportQuestion = nullptr;
  o.ImportProgressDelayMs = 60000;  // a dialog of its own that the answerer would cancel
  QString importFile;
  o.AskImportFile = [&importFile](QWidget*, const QString&) { return importFile; };

  TMainForm form(std::move(o));
  auto* vars = new TManageVarsForm(&form);
  auto* about = new TKVAboutForm(&form);
  auto* selLng = new TSelLngDlg(&form);
  form.SetDialogs(vars, about, selLng);
  about->SetSettingsFile(QString::fromStdString(ini));
  selLng->ExecutableFolder = dir.path();
  selLng->SharedFolder = dir.path();
  selLng->RunModal = [&sweep](QDialog* dialog) {
    sweep.Window("SelLngDlg", dialog);
    auto* found = dialog->findChild<QComboBox*>("cbFound");
    EXPECT_TRUE(found && found->findText("English") >= 0) << "named by its header's language";
    return int(QDialog::Rejected);
  };
  form.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  qputenv("TEMP", oldTemp);
  EXPECT_EQ(form.windowTitle(), english ? "Korvane Calculator" : "Korvane Taschenrechner");

  // The main window with entries, the extended catalog and the find bar.
  const Parts ui(form);
  for (const char* line : {"1+2", "SIN(X", "1/0"}) {
    ui.edit->setText(line);
    Action(form, "aCalculate")->trigger();
  }
  Action(form, "aExtended")->trigger();
  Action(form, "aFind")->trigger();
  form.findChild<QLineEdit*>("ebFind")->setText("1");
  sweep.Window("MainForm", &form);
  form.findChild<QLineEdit*>("ebFind")->clear();  // every entry shows again
  Action(form, "aExtended")->trigger();           // off again: the catalog is rebuilt ...
  Action(form, "aExtended")->trigger();           // ... and on, after the package's load
  sweep.Window("MainForm after the switch", form.findChild<QMenu*>("pmCat"));

  // The plot window: a curve that does not compile, one too many, pictures.
  TPlotForm* plot = form.PlotForm();
  ui.edit->setText("SIN(X");
  Action(form, "aPlot")->trigger();
  auto* curve = plot->findChild<QLineEdit*>("ebPlotExpression");
  for (int i = 1; i <= 6; ++i) {
    curve->setText(QString("X*%1").arg(i));
    plot->AddExpression();
  }
  plot->SavePng();
  plot->SaveSvg();
  sweep.Window("PlotForm", plot);

  // The dialogs, each read as it shows.
  {
    ModalAnswerer answerer(sweep, {});
    for (const char* action : {"aManageVars", "aAbout", "aLoadLngDLL", "aExport"})
      Action(form, action)->trigger();
    EXPECT_EQ(answerer.Answered(), 3);  // the language selection is answered by its hook
  }

  // A text file that mostly gives errors, with a command to ask about and a
  // $close to refuse: both questions, the skipped line's warning, the status.
  importFile = dir.filePath("lines.txt");
  WriteBytes(importFile, "1/0\n$close\n$clearallvars\nSIN(X\n");
  {
    ModalAnswerer answerer(sweep, {QMessageBox::Yes, QMessageBox::No});
    Action(form, "aImport")->trigger();
    EXPECT_EQ(answerer.Answered(), 2);
  }
  // An export file: the question how to import it, cancelled.
  importFile = dir.filePath("export.txt");
  ExportToFile(importFile.toStdString(),
               {"1+2\xC2\xA4"
                "3"},
               {}, '.');
  {
    ModalAnswerer answerer(sweep, {});
    Action(form, "aImport")->trigger();
    EXPECT_EQ(answerer.Answered(), 1);
  }
  sweep.Window("MainForm after the import", &form);
  return sweep.Texts();
}

// The German words the English program still shows, one line each.
QStringList GermanLeft(const std::vector<Shown>& german, const std::vector<Shown>& english) {
  QSet<QString> germanWords;
  for (const Shown& s : german)
    for (const QString& w : Words(s.text)) germanWords.insert(w);
  static const QRegularExpression umlaut("[äöüÄÖÜß]");
  QStringList left;
  for (const Shown& s : english) {
    // The About window and the language selection keep their own texts
    // whatever the package.
    static const QRegularExpression keepTheirTexts("(^|/)(KVAboutForm|SelLngDlg)\\b");
    if (s.where.contains(keepTheirTexts)) continue;
    QStringList found;
    for (const QString& w : Words(s.text))
      if ((germanWords.contains(w) && !kSameInBothLanguages.contains(w)) || w.contains(umlaut))
        found << w;
    if (!found.isEmpty()) left << s.where + ": \"" + s.text + "\" (" + found.join(", ") + ")";
  }
  left.removeDuplicates();
  return left;
}

TEST(EnglishEverywhere, TheEnglishPackageLeavesNoGermanWordInAnyWindow) {
  const std::vector<Shown> german = SweepProgram(false);
  const std::vector<Shown> english = SweepProgram(true);

  // The walk saw what it was meant to see, in both languages.
  const auto shows = [](const std::vector<Shown>& texts, const QString& text) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const Shown& s) { return s.text.contains(text); });
  };
  for (const char* text :
       {"Suchen", "2 Treffer", "Weitere Kurve in X", "lässt sich nicht zeichnen",
        "höchstens 5 Kurven", "Zeichnung als PNG speichern", "PNG-Bild",
        "Textdatei, tabulatorgetrennt (*)", "Verlauf und Variablen", "Trotzdem importieren?",
        "Beim Importieren ausgelassen:", "Einträge importiert", "Erweitert", "Sprache wählen",
        "Wert", "Programmdatei", "$close wird beim Importieren nicht ausgeführt"})
    EXPECT_TRUE(shows(german, QString::fromUtf8(text))) << text;
  for (const char* text : {"Find", "2 found", "Another curve in X", "cannot be plotted",
                           "At most 5 curves", "Save plot as PNG", "PNG image",
                           "Text file, tab-separated (*)", "Replace history and variables",
                           "Import anyway?", "Left out of the import:", "Entries imported",
                           "Extended", "Value", "$close is not run in an import"})
    EXPECT_TRUE(shows(english, text)) << text;

  const QStringList left = GermanLeft(german, english);
  EXPECT_TRUE(left.isEmpty()) << left.size() << " texts still German:\n"
                              << left.join('\n').toStdString();
}

// The check itself: a text the package misses is found, wherever it stands.
TEST(EnglishEverywhere, AnUntranslatedTextIsFound) {
  const std::vector<Shown> german = {{"MainForm/ebFind", "Suchen"},
                                     {"About/Label2", "Version 1.0 mit Qt 6.4"},
                                     {"Catalog", "Korvane Taschenrechner"}};
  const struct {
    const char* english;
    bool flagged;
  } cases[] = {
      {"Find", false},
      {"Suchen", true},                    // forgotten
      {"Version 1.0 with Qt 6.4", false},  // names and numbers stay
      {"Korvane Rechner", false},          // an allowed name beside a word of neither
      {"Korvane Taschenrechner", true},    // a German word beside an allowed name
      {"Größe", true},                     // German by its letters alone
      {"/tmp/Suchen/x.ini", false},        // a path is no text to translate
      {"SIN(X = ERROR: Bracket(s) misplaced", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(GermanLeft(german, {{"where", QString::fromUtf8(c.english)}}).isEmpty(), !c.flagged);
  }
}

}  // namespace
