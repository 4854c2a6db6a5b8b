/*
 * Writes a translation file's texts into live Qt widgets, decodes and shows a package's splash
 * picture, and runs a whole package load. LoadLngPack opens the package and shows its warnings. It
 * may then run a TSplashScreen, and finally passes the translation to ApplyLngFile. ApplyLngFile
 * walks each window with CollectComponents and sets captions through ApplyIndexed, then
 * SetCaption. The local phase records the step in progress, so the single catch-all can name the
 * step that failed. TSplashScreen owns a frameless modal dialog, a timer and a label; its event
 * filter starts the timer on show and lets only the timer's close through.
 */
#include "kv_lng_utilities.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <exception>
#include <optional>

#include "KVXUtils.h"
#include "LngPackTranslation.h"
#include "MetafileDecoder.h"

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

void DefaultShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                        QString text) {
  // The message separates its lines by a lone carriage return.
  text.replace("\r\n", "\n").replace('\r', '\n');
  // A parent that is not visible is not used, so the box then opens without an owner window; exec
  // blocks until OK is pressed.
  QMessageBox box(icon, title, text, QMessageBox::Ok,
                  parent && parent->isVisible() ? parent : nullptr);
  box.exec();
}

// ------------------------------------------------------------ translation

// The window's components in its own order (parents before children, in
// creation order), without the windows it holds: a dialog parented to the
// main window is a window of its own. Menus are the window's, although Qt
// makes them popup windows.
void CollectComponents(QObject* parent, QList<QObject*>& out) {
  // A skipped window is not descended into either, so its components stay out of this list.
  // Appending before recursing keeps each parent ahead of its children, and BuddyLabel takes the
  // first match in that order.
  for (QObject* child : parent->children()) {
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w))
      continue;
    out.append(child);
    CollectComponents(child, out);
  }
}

// A QAction is a menu item when a menu holds it or stands for it.
bool IsMenuItem(const QAction* action) {
  // There are three ways to belong to a menu: the action was created with a QMenu parent, it is a
  // menu's own menuAction, or it was added to a QMenu elsewhere.
  if (qobject_cast<QMenu*>(action->parent())) return true;
  if (action->menu()) return true;
  for (QObject* o : action->associatedObjects())
    if (qobject_cast<QMenu*>(o)) return true;
  return false;
}

void SetMenuItemCaption(QAction* item, const QString& caption) {
  // The shortcut shown after a tab belongs to the action, not to the caption.
  const QString text = item->text();
  // For example, text "&Open\tCtrl+O" with caption "Load" becomes "Load\tCtrl+O"; a caption with
  // its own tab replaces the whole text.
  const qsizetype tab = text.indexOf('\t');
  item->setText(tab >= 0 && !caption.contains('\t') ? caption + text.mid(tab) : caption);
}

QLabel* BuddyLabel(const QList<QObject*>& components, const QWidget* edit) {
  for (QObject* o : components)
    if (auto* label = qobject_cast<QLabel*>(o); label && label->buddy() == edit) return label;
  return nullptr;
}

// The kinds table: true when the component is of a listed kind.
bool SetCaption(QObject* c, const QString& text, const QList<QObject*>& components) {
  // Order matters only for QAction. One held by a menu fails the third branch and reaches the
  // last, which keeps its shortcut suffix.
  if (auto* label = qobject_cast<QLabel*>(c)) {
    label->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
    QLabel* label = BuddyLabel(components, edit);
    // A line edit without a buddy label has nothing to caption and counts as not handled.
    if (!label) return false;
    label->setText(text);
  } else if (auto* action = qobject_cast<QAction*>(c); action && !IsMenuItem(action)) {
    action->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(c)) {
    button->setText(text);
  } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
    check->setText(text);
  } else if (auto* radio = qobject_cast<QRadioButton*>(c)) {
    radio->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(c)) {
    group->setTitle(text);
  } else if (auto* item = qobject_cast<QAction*>(c)) {
    SetMenuItemCaption(item, text);
  } else {
    return false;
  }
  return true;
}

// The kinds with indexed keys: true when the component is one of them.
bool ApplyIndexed(QObject* c, const TLngFile& lng, const std::string& section,
                  const std::string& name) {
  // Each column is looked up by index, and a missing index leaves that caption as it was.
  // Returning true stops ApplyToComponents from also trying the plain key.
  if (auto* listView = qobject_cast<QTreeWidget*>(c)) {
    for (int i = 0; i < listView->columnCount(); ++i)
      if (auto text = lng.IndexedValue(section, name, i))
        listView->headerItem()->setText(i, Q(*text));
    return true;
  }
  if (auto* notebook = qobject_cast<QStackedWidget*>(c)) {
    for (int i = 0; i < notebook->count(); ++i)
      if (auto text = lng.IndexedValue(section, name, i))
        notebook->widget(i)->setWindowTitle(Q(*text));
    // Whoever follows the pages shows their names anew.
    emit notebook->currentChanged(notebook->currentIndex());
    return true;
  }
  // Both column titles change together or not at all: with only one of the two keys the header
  // stays.
  if (auto* editor = qobject_cast<QTableWidget*>(c)) {
    const auto key = lng.IndexedValue(section, name, 0);
    const auto value = lng.IndexedValue(section, name, 1);
    if (key && value) editor->setHorizontalHeaderLabels({Q(*key), Q(*value)});
    return true;
  }
  return false;
}

// For example, excluding a QMenu also excludes its menuAction, so the menu's title keeps its text.
bool Excluded(const QList<QObject*>& exclude, QObject* c) {
  if (exclude.contains(c)) return true;
  // A menu and the action that stands for it are one component.
  if (auto* action = qobject_cast<QAction*>(c); action && action->menu())
    return exclude.contains(action->menu());
  return false;
}

void ApplyToComponents(const QList<QObject*>& components, const TLngFile& lng,
                       const std::string& section, const QList<QObject*>& exclude) {
  // Indexed kinds are tried first, then the plain key; an empty or missing value keeps the caption
  // set at design time.
  for (QObject* c : components) {
    const std::string name = c->objectName().toStdString();
    // A component without objectName has no key and is skipped.
    if (name.empty() || Excluded(exclude, c)) continue;
    if (ApplyIndexed(c, lng, section, name)) continue;
    const auto text = lng.Value(section, name);
    if (text && !text->empty()) SetCaption(c, Q(*text), components);
  }
}

void ApplyToWindow(QWidget* window, const TLngFile& lng, const QList<QObject*>& exclude) {
  // A window without objectName, or one whose section is absent, is left untouched entirely.
  const std::string section = window->objectName().toStdString();
  if (section.empty() || !lng.HasSection(section)) return;
  // The key equal to the section name is the title, and unlike component captions an empty value
  // is applied as it stands.
  if (auto title = lng.Value(section, section)) window->setWindowTitle(Q(*title));

  QList<QObject*> components;
  CollectComponents(window, components);
  ApplyToComponents(components, lng, section, exclude);
}

// ------------------------------------------------------------ splash

// The window the splash centres over: the application's main window.
QWidget* ApplicationMainWindow() {
  // The active visible QMainWindow wins; otherwise the first visible one in topLevelWidgets order;
  // null when none is visible.
  QWidget* found = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMainWindow*>(w) || !w->isVisible()) continue;
    if (w == QApplication::activeWindow()) return w;
    if (!found) found = w;
  }
  return found;
}

}  // namespace

TLngMessages ApplyLngFile(const std::string& fileName, const QList<QWidget*>& forms,
                          const QList<QObject*>& exclude) {
  // Reading is left to TLngFile's constructor, and nothing here catches its exceptions.
  return ApplyLngFile(TLngFile(fileName), forms, exclude);
}

TLngMessages ApplyLngFile(const TLngFile& lng, const QList<QWidget*>& forms,
                          const QList<QObject*>& exclude) {
  // Null entries are skipped and windows are applied in list order; the Consts texts are returned
  // even when no window matched a section.
  for (QWidget* window : forms)
    if (window) ApplyToWindow(window, lng, exclude);
  return lng.Consts();
}

void ApplyLngFileTo(const TLngFile& lng, QWidget* window, QObject* part,
                    const QList<QObject*>& exclude) {
  const std::string section = window ? window->objectName().toStdString() : std::string();
  // Without a window or its section nothing is applied, and the window title is never touched
  // here.
  if (!part || section.empty() || !lng.HasSection(section)) return;
  // The part itself goes first, so its own key is tried too: CollectComponents lists only
  // descendants.
  QList<QObject*> components{part};
  CollectComponents(part, components);
  ApplyToComponents(components, lng, section, exclude);
}

QImage LoadSplashPicture(const QString& fileName) {
  // The suffix is lower-cased, so "PIC.JPG" and "pic.jpg" take the same path.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  // Every failure becomes an ESplashPictureError carrying the file name and the reason in one
  // message.
  const auto fail = [&fileName](const QString& why) {
    return ESplashPictureError(
        ("Das Bild " + fileName + " kann nicht angezeigt werden: " + why).toStdString());
  };
  if (ext == "wmf" || ext == "emf") {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw fail("Datei nicht lesbar");
    // Metafiles are small; a huge one is no splash picture.
    if (file.size() > kMaxMetafileBytes) throw fail("Datei zu groß");
    const QByteArray data = file.readAll();
    std::string why;
    // The renderers report a null image on failure and leave the reason in why.
    QImage image = ext == "wmf" ? RenderWmf(data, why) : RenderEmf(data, why);
    if (image.isNull()) throw fail(QString::fromStdString(why));
    return image;
  }

  static const char* const kFormats[][2] = {{"bmp", "bmp"},   {"ico", "ico"}, {"jpg", "jpeg"},
                                            {"jpeg", "jpeg"}, {"gif", "gif"}, {"png", "png"}};
  const char* format = nullptr;
  // Maps the extension to the reader's format name; jpg and jpeg both map to "jpeg".
  for (const auto& row : kFormats)
    if (ext == row[0]) format = row[1];
  // An extension outside the table, such as "tif", is refused before any read.
  if (!format) throw fail("unbekanntes Bildformat \"" + ext + "\"");

  QImageReader reader(fileName, format);
  // The extension decides: content of another format is an error, as it
  // would be for that format's own decoder.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  const bool jpeg = qstrcmp(format, "jpeg") == 0;
  if (jpeg) reader.setQuality(100);  // best quality; no scaled size: full size
  QImage image = reader.read();
  // The reader's own error text becomes the reason.
  if (image.isNull()) throw fail(reader.errorString());
  // Full colour: a greyscale JPEG is shown through a 24-bit picture too.
  if (jpeg && image.format() != QImage::Format_RGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
  return image;
}

// ------------------------------------------------------------ TSplashScreen

TSplashScreen::TSplashScreen(QObject* owner) : QObject(owner ? owner : qApp) {
  setObjectName("SplashScreen");
  // The form has no Qt parent, so the destructor deletes it explicitly. Because it is modal, exec
  // in ShowSplash blocks until it closes.
  FForm = new QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
  FForm->setObjectName("SplashForm");
  FForm->setModal(true);
  QPalette palette = FForm->palette();
  palette.setColor(QPalette::Window, QColor(255, 255, 255));
  FForm->setPalette(palette);
  FForm->setAutoFillBackground(true);
  // The filter ties the timer to the form's showing and blocks every other way of closing it.
  FForm->installEventFilter(this);

  FTimer = new QTimer(this);
  FTimer->setObjectName("SplashTimer");
  // This is the only place that sets closing_ around close(). Stopping first keeps the timer from
  // firing again at the next exec.
  connect(FTimer, &QTimer::timeout, this, [this] {
    FTimer->stop();
    closing_ = true;
    FForm->close();
    closing_ = false;
  });

  FImage = new QLabel(FForm);
  FImage->setObjectName("SplashImage");
  FImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // neither centred nor stretched
  FImage->setScaledContents(false);
}

// The explicit deletes take FImage and FTimer out of their parents' child lists, so neither is
// deleted twice. FImage must go before FForm, which would otherwise delete it.
TSplashScreen::~TSplashScreen() {
  delete FImage;
  delete FTimer;
  delete FForm;
}

bool TSplashScreen::eventFilter(QObject* watched, QEvent* event) {
  // Only FForm's events are handled; anything else takes the default path.
  if (watched != FForm) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Show:  // the time runs from the moment the window shows
      FTimer->start();
      break;
    // Only the timer closes the window: no Escape as in other dialogs, no
    // close request from outside.
    case QEvent::KeyPress:
    // ShortcutOverride is swallowed as well, so no key sequence reaches the dialog.
    case QEvent::ShortcutOverride:
      return true;
    case QEvent::Close:
      // A close not started by the timer is ignored and consumed, and the window stays.
      if (!closing_) {
        event->ignore();
        return true;
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void TSplashScreen::ShowSplash(const QString& fileName, int time) {
  // The interval is set before exec, so the Show event starts the timer with it.
  FTimer->setInterval(time);
  {
    // The picture is loaded first: if it throws, the form has been neither resized nor shown.
    const QImage picture = LoadSplashPicture(fileName);
    FImage->setPixmap(QPixmap::fromImage(picture));
    // The form is exactly the picture's size and the label fills it from the corner, so nothing
    // scales.
    FForm->setFixedSize(picture.size());
    FImage->setGeometry(0, 0, picture.width(), picture.height());
  }
  // It centres over the main window's frame, otherwise the primary screen's free area. With
  // neither, the form keeps its default position.
  QRect over;
  if (QWidget* main = ApplicationMainWindow())
    over = main->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen())
    over = screen->availableGeometry();
  if (over.isValid()) {
    QRect placed(QPoint(0, 0), FForm->size());
    // For example, a 400x300 picture over a 1000x800 frame at (0,0) gets its top left at
    // (300,250).
    placed.moveCenter(over.center());
    FForm->move(placed.topLeft());
  }
  FForm->exec();
}

// ------------------------------------------------------------ LoadLngPack

TLngMessages LoadLngPack(const std::string& fileName, const QList<QWidget*>& forms,
                         const QList<QObject*>& exclude, TLngPackInfo& info, bool allowSplash,
                         const TLngLoadOptions& options) {
  // Default boxes are parented to the first form, or have no parent when the list is empty.
  QWidget* owner = forms.isEmpty() ? nullptr : forms.first();
  // Every box goes through this lambda, so options.ShowMessage can take them all over.
  const auto show = [&](QMessageBox::Icon icon, const QString& title, const QString& text) {
    if (options.ShowMessage)
      options.ShowMessage(icon, title, text);
    else
      DefaultShowMessage(owner, icon, title, text);
  };

  // phase is advanced before each step, so the catch block names the step that threw.
  LngLoadPhase phase = LngLoadPhase::Extract;
  try {
    const std::string executable = options.ExecutablePath.empty()
                                       ? QCoreApplication::applicationFilePath().toStdString()
                                       : options.ExecutablePath;
    const TLngPackHeader header =
        OpenLngPack(fileName, SetTrailingBackslash(GetTempFolder(), true), executable, phase);
    // Warnings are shown in header order, before splash and translation.
    for (const std::string& warning : header.Warnings)
      show(QMessageBox::Warning, "Warnung", Q(warning));
    // info is filled only once the header opened; after an earlier failure it keeps the caller's
    // value.
    info = header.Info;

    phase = LngLoadPhase::Splash;
    if (header.SplashDue(allowSplash)) {
      // The splash lives only while its modal loop runs and is gone before translation starts.
      TSplashScreen splash(qApp);
      splash.ShowSplash(Q(header.SplashFile), header.SplashTime);
    }

    phase = LngLoadPhase::Translation;
    // Shared, so KeepTranslation can hold this translation after the call returns. The messages
    // are taken before the pointer is moved away.
    auto lng = std::make_shared<const TLngFile>(header.LangFile);
    TLngMessages messages = ApplyLngFile(*lng, forms, exclude);
    if (options.KeepTranslation) options.KeepTranslation(std::move(lng));
    return messages;
  } catch (...) {
    // Whatever went wrong, the user learns the step, never the error's text.
    try {
      // The inner try keeps an exception from the box, or from a caller's ShowMessage, from
      // leaving the function.
      show(QMessageBox::Critical, "Fehler", Q(LngLoadErrorMessage(fileName, phase)));
    } catch (...) {
    }
  }
  // This is reached only after a failure, so no messages are returned.
  return {};
}
