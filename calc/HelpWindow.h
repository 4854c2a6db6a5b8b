// The program's own help window: shows the help page where no program of the
// desktop opens it, so that F1 never does nothing. Back, forward and find
// within the page; links to outside addresses go to the desktop, with a
// message in the window when nothing takes them.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

class THelpWindow : public QWidget {
 public:
  // A window of its own, centred over parent when first shown.
  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows page (a local file) and brings the window up; a page that is
  // missing or unreadable gives a message naming it instead.
  void ShowPage(const QUrl& page);

  // Hands an outside address to the desktop; false when no program took it.
  std::function<bool(const QUrl&)> DesktopOpen;

  // "No program opens <address>.", in the window's language.
  QString NoProgramMessage(const QUrl& target) const;
  // The line under the page: what went wrong last, else empty.
  QString Status() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowLink(const QUrl& link);
  // Finds the search line's text from the caret on, backward or forward,
  // round the end of the page.
  void FindNext(bool backward);
  void SetStatus(const QString& text);

  QPushButton* btnHelpBack;
  QPushButton* btnHelpForward;
  QLabel* lblHelpFind;
  QLineEdit* ebHelpFind;
  QTextBrowser* tbHelp;
  QLabel* lblHelpStatus;
  // Message texts a language package translates; never shown themselves.
  QLabel* lblHelpNoPage;
  QLabel* lblHelpNoProgram;
  QLabel* lblHelpNotFound;
  bool placed_ = false;
};
