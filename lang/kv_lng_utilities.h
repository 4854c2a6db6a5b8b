// Loading a language package into the running program: the loader that
// unpacks, checks and applies a package and reports every failure itself,
// the splash screen that shows the package's picture, and the step that
// writes a translation file into live widgets and hands back its messages.
#pragma once

#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LngPackHeader.h"
#include "LngPackTranslation.h"
#include "PlatformErrors.h"

class QDialog;
class QLabel;
class QTimer;
class QWidget;

// What the loader takes from its surroundings; tests answer the boxes.
struct TLngLoadOptions {
  // Shows a box with one OK button ("Warnung" or "Fehler"); empty: a
  // QMessageBox over the first window of the list.
  std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>
      ShowMessage;
  // The program a package must be made for; empty: the running executable.
  std::string ExecutablePath;
  // Hears the translation a load applied, for components built later.
  std::function<void(std::shared_ptr<const TLngFile> translation)> KeepTranslation;
};

// A package's message texts by key, in file order: the window side puts
// them into the calculator's message table, which this layer does not know.
using TLngMessages = std::vector<std::pair<std::string, std::string>>;

// Loads the package fileName: unpacks it into the temporary folder, checks
// its header (warnings W1, W2, W3 in this order), fills info, shows the
// splash picture when allowSplash, applies the translation to forms (except
// the components in exclude, by identity) and returns its message texts.
// Every failure ends the load with one "Fehler" box naming the step that
// failed and returns no messages; nothing is ever thrown to the caller.
TLngMessages LoadLngPack(const std::string& fileName, const QList<QWidget*>& forms,
                         const QList<QObject*>& exclude, TLngPackInfo& info, bool allowSplash,
                         const TLngLoadOptions& options = {});

// Writes the translation file fileName (missing: nothing happens) into the
// windows forms, in order, and returns its message texts (the section Consts).
// Throws ELngPackError when the file is there but cannot be read.
//
// A window's section names the window (its objectName); its key of the
// window's own name sets the title. The other keys are objectNames of the
// window's components (its descendants, without the other windows it
// holds, such as dialogs parented to it); the first kind that matches, in
// this order, decides what a non-empty value sets:
//   QLabel                        its text
//   QLineEdit with a buddy QLabel the label's text
//   QAction outside menus         its text (an action of the window)
//   QPushButton                   its text
//   QCheckBox                     its text
//   QRadioButton                  its text
//   QGroupBox                     its title (a radio group is a group box here)
//   QAction of a menu             its text, keeping a shortcut after a tab
//                                 (menu items, and a QMenu's menuAction for
//                                 the menu's title)
// Components with indexed keys name[i], tested first: QTreeWidget (column
// captions), QStackedWidget (page i's windowTitle, then currentChanged is
// emitted once), QTableWidget as value list editor (both name[0] and
// name[1] needed: the two column titles). Nothing else ever changes: no
// tooltip, no QAction::data.
TLngMessages ApplyLngFile(const std::string& fileName, const QList<QWidget*>& forms,
                          const QList<QObject*>& exclude);
// The same with a translation file already read.
TLngMessages ApplyLngFile(const TLngFile& lng, const QList<QWidget*>& forms,
                          const QList<QObject*>& exclude);

// Applies window's section of lng to part and its components only, as a
// load does (the window's title untouched): for a part a window builds after
// the package was loaded, such as a submenu switched on.
void ApplyLngFileTo(const TLngFile& lng, QWidget* window, QObject* part,
                    const QList<QObject*>& exclude);

// A splash picture that cannot be shown: unknown extension, or content the
// format cannot read.
class ESplashPictureError : public Exception {
  using Exception::Exception;
};

// The picture file fileName, its format chosen by its extension without
// regard to case: bmp, ico, wmf, emf, jpg, jpeg, gif, png. A JPEG comes in
// full colour and full size. ESplashPictureError when it cannot be decoded.
QImage LoadSplashPicture(const QString& fileName);

// Shows a picture in a borderless white window, centred over the main
// window, for a fixed time; modal.
class TSplashScreen : public QObject {
  Q_OBJECT

 public:
  explicit TSplashScreen(QObject* owner = nullptr);
  ~TSplashScreen() override;

  // Shows fileName for time milliseconds, counted from the moment the
  // window shows, and returns when the window has closed. Throws
  // ESplashPictureError before anything shows when the picture cannot be read.
  void ShowSplash(const QString& fileName, int time);

  QDialog* Form() const { return FForm; }
  QTimer* Timer() const { return FTimer; }
  QLabel* Image() const { return FImage; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QDialog* FForm;
  QTimer* FTimer;
  QLabel* FImage;
  bool closing_ = false;  // the timer is closing the window
};
