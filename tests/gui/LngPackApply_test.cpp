// Translation files applied to live windows: the kinds of components and
// what each takes, the indexed keys, the message table, and the real main
// window and variables dialog (menus, catalog, hints). Last, the English
// package the build ships, loaded as the user loads it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <string>

#include "CatalogMenu.h"
#include "IniFile.h"
#include "LngPackArchive.h"
#include "MessageTable.h"
#include "kv_calc_AboutForm.h"
#include "kv_calc_MainForm.h"
#include "kv_calc_ManageVarsForm.h"
#include "kv_lng_utilities.h"

// Failures show texts, not UTF-16 units.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

// Looks a child up by object name at any depth, since findChild searches recursively. A missing
// one is recorded as a non-fatal failure that names it, and null is returned, so a test can fetch
// several and then stop once with a single ASSERT on all of them.
template <typename T>
T* Named(QObject* window, const char* name) {
  T* found = window->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A menu item's caption: its text without the shortcut after the tab.
QString Caption(const QAction* item) {
  // Section 0 up to the first tab; a text without a tab comes back whole.
  return item->text().section('\t', 0, 0);
}

// Expects every column to have a header item, as all tables here get their labels set before this
// is called.
QStringList HeaderTitles(const QTableWidget* table) {
  QStringList titles;
  for (int i = 0; i < table->columnCount(); ++i) titles << table->horizontalHeaderItem(i)->text();
  return titles;
}

// Each test gets a fresh temporary folder, and messages collects the texts that every Apply hands
// back.
class LngPackApply : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // Writes a translation file and applies it.
  void Apply(const std::string& text, const QList<QWidget*>& forms,
             const QList<QObject*>& exclude = {}) {
    // The same file name is used on each call and truncated, so a later Apply replaces the earlier
    // translation rather than adding to it.
    const std::string file = dir.filePath("langfile.ini").toStdString();
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), qint64(text.size()));
    f.close();
    // Whatever the file's message section yields goes into the fixture's table; an empty list
    // leaves it as it was.
    messages.ReplaceTexts(ApplyLngFile(file, forms, exclude));
  }
  // Points the main window's settings file into the temporary folder, so the windows made here
  // find their settings there.
  TMainFormOptions Options() {
    TMainFormOptions o;
    o.SettingsFile = dir.filePath("KVCalc.INI").toStdString();
    return o;
  }

  QTemporaryDir dir;
  TMessageTable messages;
};

// ------------------------------------------------------------ the kinds table

TEST_F(LngPackApply, EachKindTakesItsTextAndOtherKindsStayAlone) {
  QWidget form;
  form.setObjectName("TestForm");
  form.setWindowTitle("Prüfung");
  auto add = [&form](QWidget* w, const char* name) {
    w->setObjectName(name);
    w->setParent(&form);
    return w;
  };
  auto* label = static_cast<QLabel*>(add(new QLabel("Beschriftung"), "lblCaption"));
  auto* edit = static_cast<QLineEdit*>(add(new QLineEdit("Inhalt"), "ebLabelled"));
  auto* editLabel = static_cast<QLabel*>(add(new QLabel("Eingabe:"), "lblEdit"));
  // The label becomes the edit's buddy: the edit's key is then expected to change this label's
  // text and leave the edit's own text alone.
  editLabel->setBuddy(edit);
  auto* plainEdit = static_cast<QLineEdit*>(add(new QLineEdit("frei"), "ebPlain"));
  auto* button = static_cast<QPushButton*>(add(new QPushButton("Knopf"), "btnPush"));
  auto* check = static_cast<QCheckBox*>(add(new QCheckBox("Haken"), "cbCheck"));
  auto* radio = static_cast<QRadioButton*>(add(new QRadioButton("Wahl"), "rbRadio"));
  auto* group = static_cast<QGroupBox*>(add(new QGroupBox("Gruppe"), "grpGroup"));
  // A tool button's text is set here only to show that its key is ignored.
  auto* tool = static_cast<QToolButton*>(add(new QToolButton, "tbTool"));
  tool->setText("Werkzeug");
  auto* list = static_cast<QListWidget*>(add(new QListWidget, "lbList"));
  list->addItem("Eintrag");
  auto* action = new QAction("Aktion", &form);
  action->setObjectName("aAction");
  action->setToolTip("Aktion");
  auto* inner = new QLabel("Innen", group);  // a grandchild is the window's too
  inner->setObjectName("lblInner");

  // The section is written in lower case and two keys in upper case, so the expectations below
  // hold only if names are matched without regard to case.
  Apply(
      "[testform]\r\n"
      "TESTFORM=Test\r\n"
      "lblCaption=Caption\r\n"
      "ebLabelled=Input:\r\n"
      "ebPlain=changed?\r\n"
      "btnPush=Button\r\n"
      "cbCheck=Tick\r\n"
      "rbRadio=Choice\r\n"
      "grpGroup=Group\r\n"
      "tbTool=Tool\r\n"
      "lbList=List\r\n"
      "AACTION=Action\r\n"
      "lblInner=Inside\r\n",
      {&form});

  EXPECT_EQ(form.windowTitle(), "Test");
  EXPECT_EQ(label->text(), "Caption");
  EXPECT_EQ(editLabel->text(), "Input:");
  // Neither line edit takes a value: the labelled one passes it to its buddy, and the plain one
  // keeps its text.
  EXPECT_EQ(edit->text(), "Inhalt");
  EXPECT_EQ(plainEdit->text(), "frei");
  EXPECT_EQ(button->text(), "Button");
  EXPECT_EQ(check->text(), "Tick");
  EXPECT_EQ(radio->text(), "Choice");
  EXPECT_EQ(group->title(), "Group");
  EXPECT_EQ(tool->text(), "Werkzeug");
  EXPECT_EQ(list->item(0)->text(), "Eintrag");
  EXPECT_EQ(action->text(), "Action");
  EXPECT_EQ(action->toolTip(), "Aktion");  // the hint is not a caption
  EXPECT_EQ(inner->text(), "Inside");
}

TEST_F(LngPackApply, EmptyValuesTitlesAndMissingSections) {
  QWidget form, other;
  form.setObjectName("TestForm");
  form.setWindowTitle("Titel");
  other.setObjectName("OtherForm");
  other.setWindowTitle("Anderer");
  auto* button = new QPushButton("Knopf", &form);
  button->setObjectName("btnPush");
  auto* label = new QLabel("Beschriftung", &form);
  label->setObjectName("lblCaption");

  // An empty component value changes nothing; an empty title empties it.
  Apply("[TestForm]\r\nTestForm=\r\nbtnPush=\r\n", {&form, &other});
  // Only the window whose name heads the section is touched; the second window passed in keeps its
  // title.
  EXPECT_EQ(form.windowTitle(), "");
  EXPECT_EQ(button->text(), "Knopf");
  EXPECT_EQ(other.windowTitle(), "Anderer");

  // Without the window's own key the title stays and components translate.
  form.setWindowTitle("Titel");
  // Overwrites the file from the step above, so this run sees only the label's key.
  Apply("[TestForm]\r\nlblCaption=Caption\r\n", {&form});
  EXPECT_EQ(form.windowTitle(), "Titel");
  EXPECT_EQ(label->text(), "Caption");

  // A missing file changes nothing.
  messages.ReplaceTexts(ApplyLngFile(dir.filePath("nothing.ini").toStdString(), {&form}, {}));
  // Still the text from the step above: a file that does not exist leaves earlier translations in
  // place.
  EXPECT_EQ(label->text(), "Caption");
}

TEST_F(LngPackApply, IndexedKeysOfListViewsNotebooksAndValueListEditors) {
  QWidget form;
  form.setObjectName("TestForm");
  auto* view = new QTreeWidget(&form);
  view->setObjectName("lvView");
  view->setHeaderLabels({"Eins", "Zwei", "Drei"});
  auto* book = new QStackedWidget(&form);
  book->setObjectName("nbBook");
  for (const char* page : {"Seite1", "Seite2"}) {
    auto* w = new QWidget;
    w->setWindowTitle(page);
    book->addWidget(w);
  }
  int pageChanges = 0;
  QObject* changedBy = nullptr;
  // Connected after the pages are added, so only page changes made while the file is applied are
  // counted.
  QObject::connect(book, &QStackedWidget::currentChanged, &form, [&] {
    ++pageChanges;
    changedBy = book;
  });
  // Both tables have two columns; the first gets both indexed keys, the second only index 0, to
  // show a partial pair is ignored.
  auto* both = new QTableWidget(1, 2, &form);
  both->setObjectName("vleBoth");
  both->setHorizontalHeaderLabels({"Schlüssel", "Wert"});
  auto* half = new QTableWidget(1, 2, &form);
  half->setObjectName("vleHalf");
  half->setHorizontalHeaderLabels({"Schlüssel", "Wert"});

  // Index 3 is past the view's three columns and the plain keys carry no index; neither is
  // expected to change anything.
  Apply(
      "[TestForm]\r\n"
      "lvView[0]=One\r\nlvView[2]=\r\nlvView[3]=Four\r\nlvView=ignored\r\n"
      "nbBook[1]=Page two\r\n"
      "vleBoth[0]=Key\r\nvleBoth[1]=Value\r\nvleBoth=ignored\r\n"
      "vleHalf[0]=Key\r\n",
      {&form});

  EXPECT_EQ(view->headerItem()->text(0), "One");
  EXPECT_EQ(view->headerItem()->text(1), "Zwei");
  EXPECT_EQ(view->headerItem()->text(2), "");  // an empty value counts here
  EXPECT_EQ(view->columnCount(), 3);
  EXPECT_EQ(book->widget(0)->windowTitle(), "Seite1");
  EXPECT_EQ(book->widget(1)->windowTitle(), "Page two");
  // Setting the second page's title is expected to switch pages exactly once, and only this
  // notebook does it.
  EXPECT_EQ(pageChanges, 1);
  EXPECT_EQ(changedBy, book);
  EXPECT_EQ(HeaderTitles(both), QStringList({"Key", "Value"}));
  EXPECT_EQ(HeaderTitles(half), QStringList({"Schlüssel", "Wert"}));
}

// The message section matches keys without regard to case, takes empty values, and never adds keys
// the table lacks.
TEST_F(LngPackApply, ConstsReplaceTextsButNeverAddEntries) {
  SetDefaultMessages(messages);
  const auto before = messages.Entries();
  Apply("[Consts]\r\nezerodiv=Division by zero\r\nEParse=\r\nENoSuchKey=never added\r\n", {});
  ASSERT_EQ(messages.Entries().size(), before.size());
  EXPECT_EQ(messages.GetMessageText("EZeroDiv"), "Division by zero");
  EXPECT_EQ(messages.GetMessageText("EParse"), "");
  EXPECT_EQ(messages.GetMessageText("ENoSuchKey"), "");
  // A key the file does not name keeps its default text.
  EXPECT_EQ(messages.GetMessageText("ESyntax"), "Syntax-Fehler");
  // The order of entries is unchanged, not just their number.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(messages.Entries()[i].Key, before[i].Key);

  TMessageTable empty;
  // Re-reads the file written just above; with no entries in this table, none of its keys get in.
  empty.ReplaceTexts(ApplyLngFile(dir.filePath("langfile.ini").toStdString(), {}, {}));
  EXPECT_TRUE(empty.Entries().empty());
}

// ------------------------------------------------------------ the real windows

TEST_F(LngPackApply, MainWindowMenusActionsAndCatalog) {
  TMainForm main(Options());
  QAction* aExport = Named<QAction>(&main, "aExport");
  QAction* aSaveList = Named<QAction>(&main, "aSaveList");
  QAction* item = Named<QAction>(&main, "Exportieren1");
  QMenu* hmFile = Named<QMenu>(&main, "hmFile");
  QAction* euler = Named<QAction>(&main, "miCEuler");
  QMenu* consts = Named<QMenu>(&main, "miConsts");
  QLineEdit* edit = Named<QLineEdit>(&main, "ebExpression");
  ASSERT_TRUE(aExport && aSaveList && item && hmFile && euler && consts && edit);
  // Captured before translation, to show that what a catalog item inserts does not follow its
  // caption.
  const QString insert = CatalogInsertText(euler);
  // The part after the tab, shown next to the caption.
  const QString shortcut = item->text().section('\t', 1);
  ASSERT_FALSE(shortcut.isEmpty());
  edit->setText("1+2");

  Apply(
      "[MainForm]\r\n"
      "MainForm=Korvane Calculator\r\n"
      "aExport=Export...\r\n"
      "aSaveList=Save: list\r\n"
      "Exportieren1=E&xport...\r\n"
      "hmFile=&File\r\n"
      "miConsts=Constants\r\n"
      "miCEuler=e (Euler's number)\r\n"
      "ebExpression=changed?\r\n",
      {&main});

  EXPECT_EQ(main.windowTitle(), "Korvane Calculator");
  EXPECT_EQ(aExport->text(), "Export...");
  EXPECT_EQ(item->text(), "E&xport...\t" + shortcut);  // the shortcut stays shown
  EXPECT_EQ(hmFile->title(), "&File");
  EXPECT_EQ(hmFile->menuAction()->text(), "&File");
  // No key names this menu item; it shows the text given under the action's key.
  EXPECT_EQ(Caption(Named<QAction>(&main, "SpeichernListe1")), "Save: list");
  EXPECT_EQ(consts->title(), "Constants");
  EXPECT_EQ(euler->text(), "e (Euler's number)");
  EXPECT_EQ(CatalogInsertText(euler), insert);
  // The expression edit keeps what the user typed, even though its key has a value.
  EXPECT_EQ(edit->text(), "1+2");

  // Hints keep the captions of window creation until they are copied again.
  EXPECT_EQ(aExport->toolTip(), "Exportieren...");
  // Copies the current captions into the hints.
  main.UpdateActionHints();
  EXPECT_EQ(aExport->toolTip(), "Export...");
}

// Excluded components keep their German texts, dialogs not passed in are untouched, and a key
// under the main window's section does not reach a dialog that is only its child.
TEST_F(LngPackApply, ExcludedComponentsAndOtherWindowsKeepTheirTexts) {
  TMainForm main(Options());
  // The dialogs are parented to the main window, as the program makes them,
  // yet they are windows of their own: the main window's section is not theirs.
  auto* vars = new TManageVarsForm(&main);
  auto* about = new TKVAboutForm(&main);
  QAction* aCut = Named<QAction>(&main, "aCut");
  QAction* aCopy = Named<QAction>(&main, "aCopy");
  QMenu* hmEdit = Named<QMenu>(&main, "hmEdit");
  ASSERT_TRUE(aCut && aCopy && hmEdit);
  // Taken before applying, so the comparison below does not rest on the About box's default text.
  const QString label1 = Named<QLabel>(about, "Label1")->text();

  Apply(
      "[MainForm]\r\naCut=Cut\r\naCopy=Copy\r\nhmEdit=&Edit\r\n"
      "vleVars[0]=Name\r\nvleVars[1]=Value\r\nLabel1=Translated\r\n"
      "[KVAboutForm]\r\nKVAboutForm=About\r\n",
      {&main, vars}, {aCut, hmEdit});

  EXPECT_EQ(aCut->text(), "Ausschneiden");
  EXPECT_EQ(aCopy->text(), "Copy");
  EXPECT_EQ(hmEdit->title(), "&Bearbeiten");
  // The variables dialog is passed in, yet its table keeps the default titles because the keys sit
  // under the main window's section.
  EXPECT_EQ(HeaderTitles(vars->vleVars), QStringList({"Name", "Wert"}));
  EXPECT_EQ(Named<QLabel>(about, "Label1")->text(), label1);
  EXPECT_EQ(about->windowTitle(), "Info");
}

// Only index 0 is given first, so the table keeps both default titles; once both indices are
// given, both change.
TEST_F(LngPackApply, VariablesDialogNeedsBothColumnTitles) {
  TManageVarsForm vars;
  Apply("[ManageVarsForm]\r\nManageVarsForm=Manage variables\r\nvleVars[0]=Name only\r\n", {&vars});
  EXPECT_EQ(vars.windowTitle(), "Manage variables");
  EXPECT_EQ(HeaderTitles(vars.vleVars), QStringList({"Name", "Wert"}));

  Apply("[ManageVarsForm]\r\nvleVars[0]=Variable\r\nvleVars[1]=Value\r\n", {&vars});
  EXPECT_EQ(HeaderTitles(vars.vleVars), QStringList({"Variable", "Value"}));
}

// ------------------------------------------------------------ the English package

// The captions a window shows: its title, and every named action, menu and
// menu item (separators aside), by name.
std::map<QString, QString> ShownCaptions(QWidget* window) {
  // Keyed by object name; the window's own title is stored under the window's name, as the
  // translation file keys it.
  std::map<QString, QString> captions{{window->objectName(), window->windowTitle()}};
  for (QAction* a : window->findChildren<QAction*>())
    if (!a->objectName().isEmpty() && !a->isSeparator() && !a->objectName().startsWith("qt_"))
      captions[a->objectName()] = Caption(a);
  return captions;
}

TEST_F(LngPackApply, EnglishPackageLoadsCleanlyAndNamesEveryCaption) {
  // Reads the English folder from the source tree and packs it here, so what is checked is what
  // the build ships.
  const std::string source = KV_TEST_DATA "/../../resources/lang/en";
  const std::string package = dir.filePath("en.klp").toStdString();
  PackLngFolder(source, package, {"header.ini", "langfile.ini", "splash.png"});
  QTemporaryDir temp;
  const QByteArray oldTemp = qgetenv("TEMP");
  // Unpacking goes through TEMP; it points into this test's own folder until it is restored after
  // the load.
  qputenv("TEMP", temp.path().toLocal8Bit());

  TMainForm main(Options());
  TManageVarsForm vars;
  SetDefaultMessages(messages);
  // The names come from the window before loading, so the package must cover every caption the
  // window has in German.
  const auto germanMain = ShownCaptions(&main);
  std::vector<QString> boxes;
  TLngLoadOptions options;
  options.ExecutablePath = "/usr/local/bin/KVCalc";
  // Collects the texts of message boxes instead of showing them; a clean load leaves this empty.
  options.ShowMessage = [&boxes](QMessageBox::Icon, const QString&, const QString& text) {
    boxes.push_back(text);
  };
  TLngPackInfo info;
  // The last argument false keeps the splash from showing.
  messages.ReplaceTexts(
      LoadLngPack(package, {&main, &vars, main.PlotForm()}, {}, info, false, options));
  qputenv("TEMP", oldTemp);

  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().toStdString());
  EXPECT_EQ(info.AuthorName, "Korvane team");

  // Every caption of the main window is named by the package and shows its text.
  const IniFile lang(source + "/langfile.ini");
  for (const auto& [name, german] : germanMain) {
    SCOPED_TRACE(name.toStdString());
    // Stops at the first caption the package does not name.
    ASSERT_TRUE(lang.ValueExists("MainForm", name.toStdString()));
    const QString english =
        QString::fromStdString(lang.ReadString("MainForm", name.toStdString(), ""));
    // Recomputed after the load: the window must now show the package's value for that name.
    EXPECT_EQ(ShownCaptions(&main)[name], english);
  }
  EXPECT_EQ(main.windowTitle(), "Korvane Calculator");
  EXPECT_EQ(vars.windowTitle(), "Manage variables");
  EXPECT_EQ(HeaderTitles(vars.vleVars), QStringList({"Name", "Value"}));
  // The plot window has a section of its own.
  const TPlotForm* plot = main.PlotForm();
  EXPECT_EQ(plot->windowTitle(), "Plot");
  EXPECT_EQ(plot->findChild<QPushButton*>("btnPlotClose")->text(), "&Close");
  EXPECT_EQ(plot->findChild<QLabel*>("lblPlotExpression")->text(), "&Expression:");

  // All eight messages speak English, and no ninth came along.
  ASSERT_EQ(messages.Entries().size(), 8u);
  // Each message's text must equal the package's value under the same key, so none kept its German
  // text.
  for (const THashEntry& e : messages.Entries()) {
    SCOPED_TRACE(e.Key);
    EXPECT_TRUE(lang.ValueExists("Consts", e.Key));
    EXPECT_EQ(e.Text, lang.ReadString("Consts", e.Key, ""));
  }
  EXPECT_EQ(messages.GetMessageText("LngLoadedRestart"),
            "The program has to be restarted for the changes to take effect.");
}

}  // namespace
