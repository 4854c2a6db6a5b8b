// The language selection dialog: no package (the built-in German texts), one
// of the packages beside the executable, or a package file found by browsing.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TSelLngDlg : public QDialog {
  Q_OBJECT

 public:
  // The open dialog's filter, "description|pattern" pairs.
  static constexpr const char* kPackageFilter = "Korvane Language Package (*.klp)|*.klp";

  explicit TSelLngDlg(QWidget* parent = nullptr);

  // Lets the user choose. fileName holds the current choice on entry and,
  // after OK (true), the new one: a full path, or empty for no package.
  // Cancel returns false and leaves fileName alone.
  bool Execute(std::string& fileName);

  // Selects the last entry of cbFound whose text (the package's language)
  // or file name without extension equals name without regard to case;
  // with none, the selection stays.
  void SelectFoundEntry(const QString& name);

  // Enables cbFound with rbFound, ebCustom and btnCustom with rbCustom.
  void rbNoneClick();
  // Browses for a package file and puts its path into ebCustom.
  void btnCustomClick();

  // Where the packages are listed: the executable's folder (empty: the
  // running one's), then the installed packages' folder (empty:
  // <prefix>/share/korvane-taschenrechner beside the executable's bin).
  QString ExecutableFolder;
  QString SharedFolder;
  // Asks for a package file (the open dialog): the file name and folder to
  // start from and the filter; returns the chosen path, empty when cancelled.
  std::function<QString(QWidget* parent, const QString& fileName, const QString& folder,
                        const QString& filter)>
      AskPackageFile;
  // Runs the dialog modally; tests answer it instead.
  std::function<int(QDialog* dialog)> RunModal;

  QGroupBox* grpLanguage;
  QRadioButton* rbNone;
  QRadioButton* rbFound;
  QComboBox* cbFound;
  QRadioButton* rbCustom;
  QLineEdit* ebCustom;
  QPushButton* btnCustom;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  QString Folder() const;
  QString InstalledFolder() const;
  void ListPackages();
  void Preset(const QString& fileName);
};
