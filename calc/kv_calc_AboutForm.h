// The About window, and the help page and web addresses of the Help menu.
// Every target is handed to the desktop's open operation through ShellOpen;
// where no program of the desktop takes the help page, the program's own
// help window shows it, and any other target gets a message naming it.
#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class THelpWindow;

// The help page: the executable's path with its extension replaced by ".html".
QString HelpFileName(const QString& executablePath);

// The maker's addresses; a build that supplies none leaves them empty.
struct TMakerAddresses {
  QString Homepage;  // a web address
  QString EMail;     // "mailto:..."
  static TMakerAddresses FromBuild();
  // As the Help menu opens them; empty for an address not given.
  QUrl HomepageUrl() const;
  QUrl EMailUrl() const;
};

class TKVAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKVAboutForm(QWidget* parent = nullptr,
                        TMakerAddresses addresses = TMakerAddresses::FromBuild());

  // Names the settings file in the program information (Label2).
  void SetSettingsFile(const QString& path);

  // The main window's Help actions.
  void Execute();       // aAbout: shows the window modally
  void OpenHelp();      // aHelp: the help page beside the running executable
  void OpenHomepage();  // aHomepage
  void OpenEMail();     // aEMail

  // btnLicense: the licence's full text in a window of its own
  // (LicenseDlg), opened over this one.
  void ShowLicense();
  // The targets. The help page beside the executable, else the installed
  // one; the addresses are empty when the build supplies none.
  static QUrl HelpUrl();
  QUrl HomepageUrl() const;
  QUrl EMailUrl() const;
  static QUrl FolderUrl();

  // Hands a target to the desktop: by default DesktopOpen, then, when that
  // fails, the help window or a message. Tests observe it.
  std::function<void(const QUrl&)> ShellOpen;
  // The desktop's open operation; false when no program took the target.
  std::function<bool(const QUrl&)> DesktopOpen;
  // Shows a message when a target other than the help page found no program.
  std::function<void(QWidget* parent, const QString& message)> ShowWarning;

  // The help window, created with this one so that a language package
  // translates it too.
  THelpWindow* HelpWindow() const { return helpWindow_; }

  // The link labels' handlers (Label7, Label8, Label9); each acts on the
  // label given and ignores anything else.
  void Label7MouseEnter(QObject* sender);
  void Label7MouseLeave(QObject* sender);
  void Label7Click(QObject* sender);

  QFrame* fldIcon = nullptr;
  QLabel* imgIcon = nullptr;
  QLabel* imgGradient = nullptr;
  QLabel* lblKorvane = nullptr;
  QWidget* spLine = nullptr;
  QLabel* lblProgramName = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
  QLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
  QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr;
  QLabel* lblLicense = nullptr;
  QPushButton* btnLicense = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;  // FormPaint: the background gradient
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FormCreate();  // the header band
  void Open(const QUrl& target);
  // No program of the desktop took target.
  void OpenFailed(const QUrl& target);
  void ShowProgramInformation();
  // The text of a hidden label that holds a translatable part of a text.
  QString ComposedText(const char* name) const;
  bool IsLink(const QLabel* label) const;  // Label8 always; Label7, Label9 with an address

  QDialog* licenseDlg_ = nullptr;
  TMakerAddresses addresses_;
  QString settingsFile_;
  THelpWindow* helpWindow_ = nullptr;
};
