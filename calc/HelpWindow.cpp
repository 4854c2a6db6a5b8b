/*
 * Builds a help window of its own. A browser shows local pages, with back and forward buttons that
 * the browser's history signals enable, a find line with the usual shortcuts, and a status line
 * for what went wrong. ShowPage loads a readable local file or writes a message naming it. On the
 * first showing it centres the window over the parent's window and keeps it whole on the screen.
 * FollowLink loads pages of our own in the browser and hands anything else to DesktopOpen. Hidden
 * labels hold the message texts with their %1, so a language package reaches them.
 */
#include "HelpWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "LanguageFollower.h"

namespace {
// The rich text engine knows no CSS gradients and paints their areas black;
// such a background becomes its first colour, which the page's text is
// written for.
class THelpBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    QVariant loaded = QTextBrowser::loadResource(type, name);
    // Only HTML pages read as bytes are rewritten; images and every other resource pass unchanged.
    if (type != QTextDocument::HtmlResource || loaded.typeId() != QMetaType::QByteArray)
      return loaded;
    // Example: "background: linear-gradient(to bottom, #fff, #ccc);" skips "to bottom," lazily,
    // captures "#fff", eats the rest up to the semicolon and becomes "background-color: #fff;".
    static const QRegularExpression gradient(
        R"(background(?:-image)?\s*:\s*linear-gradient\((?:[^,;()]*,)*?\s*(#[0-9a-fA-F]{3,8})[^;]*;)");
    QString html = QString::fromUtf8(loaded.toByteArray());
    html.replace(gradient, "background-color: \\1;");
    return html;
  }
};

// Pages of our own open here; anything else belongs to another program.
bool OwnPage(const QUrl& url) {
  // An empty scheme is a relative link, and qrc is Qt's resource system.
  return url.isLocalFile() || url.scheme().isEmpty() || url.scheme() == "qrc";
}

// The caption without its mnemonic, for a screen reader.
QString Plain(QString caption) {
  // "&Zurück" becomes "Zurück".
  return caption.remove('&');
}
}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpForm");
  setWindowTitle("Hilfe");
  resize(680, 520);
  // The default opener; it can be replaced after construction.
  DesktopOpen = [](const QUrl& target) { return QDesktopServices::openUrl(target); };

  const auto button = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  btnHelpBack = button("btnHelpBack", "&Zurück");
  btnHelpForward = button("btnHelpForward", "&Vorwärts");
  lblHelpFind = new QLabel("&Suchen:", this);
  lblHelpFind->setObjectName("lblHelpFind");
  ebHelpFind = new QLineEdit(this);
  ebHelpFind->setObjectName("ebHelpFind");
  // The clear button comes with the first showing: its icon is looked up
  // in the desktop's icon theme, a cost every start would pay otherwise.
  ebHelpFind->installEventFilter(this);
  // The mnemonic of "&Suchen:" takes the focus to the find line.
  lblHelpFind->setBuddy(ebHelpFind);

  tbHelp = new THelpBrowser(this);
  tbHelp->setObjectName("tbHelp");
  // A screen reader's names follow the captions a language package gives.
  FollowLanguage(this, [this] {
    for (QPushButton* b : {btnHelpBack, btnHelpForward}) b->setAccessibleName(Plain(b->text()));
    // "&Suchen:" gives the name "Suchen".
    ebHelpFind->setAccessibleName(Plain(lblHelpFind->text()).remove(':').trimmed());
    tbHelp->setAccessibleName(windowTitle());
  });
  // Links are followed here, so that outside addresses go to the desktop
  // instead of being read as files.
  tbHelp->setOpenLinks(false);
  // Selectable, so a message can be copied; hidden until SetStatus gives it text.
  lblHelpStatus = new QLabel(this);
  lblHelpStatus->setObjectName("lblHelpStatus");
  lblHelpStatus->setWordWrap(true);
  lblHelpStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblHelpStatus->hide();

  const auto message = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->hide();
    return l;
  };
  // Never placed in the layout; only their texts are used, %1 filled in by arg.
  lblHelpNoPage = message("lblHelpNoPage", "Die Hilfeseite %1 ist nicht lesbar oder fehlt.");
  lblHelpNoProgram = message("lblHelpNoProgram", "Kein Programm öffnet %1.");
  lblHelpNotFound = message("lblHelpNotFound", "„%1“ kommt auf der Seite nicht vor.");

  auto* bar = new QHBoxLayout;
  bar->addWidget(btnHelpBack);
  bar->addWidget(btnHelpForward);
  bar->addSpacing(16);
  bar->addWidget(lblHelpFind);
  bar->addWidget(ebHelpFind, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(tbHelp, 1);
  layout->addWidget(lblHelpStatus);

  // Off until the browser reports a page to go back or forward to.
  btnHelpBack->setEnabled(false);
  btnHelpForward->setEnabled(false);
  connect(tbHelp, &QTextBrowser::backwardAvailable, btnHelpBack, &QWidget::setEnabled);
  connect(tbHelp, &QTextBrowser::forwardAvailable, btnHelpForward, &QWidget::setEnabled);
  connect(btnHelpBack, &QPushButton::clicked, tbHelp, &QTextBrowser::backward);
  connect(btnHelpForward, &QPushButton::clicked, tbHelp, &QTextBrowser::forward);
  connect(tbHelp, &QTextBrowser::anchorClicked, this, &THelpWindow::FollowLink);
  // Return searches forward; Shift+Return is caught in eventFilter before this signal.
  connect(ebHelpFind, &QLineEdit::returnPressed, this, [this] { FindNext(false); });

  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, [this] {
    ebHelpFind->setFocus(Qt::ShortcutFocusReason);
    ebHelpFind->selectAll();
  });
  auto* findNext = new QShortcut(QKeySequence::FindNext, this);
  connect(findNext, &QShortcut::activated, this, [this] { FindNext(false); });
  auto* findPrevious = new QShortcut(QKeySequence::FindPrevious, this);
  connect(findPrevious, &QShortcut::activated, this, [this] { FindNext(true); });
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // close only hides the window, so page, history and place stay for the next ShowPage.
  connect(close, &QShortcut::activated, this, &QWidget::close);
  setTabOrder(ebHelpFind, tbHelp);
}

QString THelpWindow::NoProgramMessage(const QUrl& target) const {
  return lblHelpNoProgram->text().arg(target.toDisplayString());
}

QString THelpWindow::Status() const {
  return lblHelpStatus->text();
}

void THelpWindow::SetStatus(const QString& text) {
  lblHelpStatus->setText(text);
  // The line takes room only while it has text.
  lblHelpStatus->setVisible(!text.isEmpty());
}

void THelpWindow::ShowPage(const QUrl& page) {
  // A URL that is not a local file gives an empty path, so the check below fails for it.
  const QFileInfo file(page.toLocalFile());
  if (page.isLocalFile() && file.isFile() && file.isReadable()) {
    SetStatus({});
    tbHelp->setSource(page);
  } else {
    // File paths with the platform's separators, other addresses as displayed.
    const QString message = lblHelpNoPage->text().arg(
        QDir::toNativeSeparators(page.isLocalFile() ? page.toLocalFile() : page.toDisplayString()));
    // The page area shows the message too instead of the previous page.
    tbHelp->setPlainText(message);
    SetStatus(message);
  }
  // Placed once only; later showings leave the window where the user put it.
  if (!placed_ && parentWidget()) {
    placed_ = true;
    const QWidget* over = parentWidget()->window();
    QRect r(QPoint(), size());
    r.moveCenter(over->frameGeometry().center());
    // Whole on the screen, however small the main window or near its edge.
    if (const QScreen* screen = over->screen()) {
      const QRect room = screen->availableGeometry();
      // Shrunk to the room first, so that each clamp's lower bound never exceeds its upper one.
      r.setSize(r.size().boundedTo(room.size()));
      // Example: room 0 to 1919, width 680, left at 1500: the upper bound is 1919 + 1 - 680 =
      // 1240, so the left edge moves to 1240.
      r.moveLeft(std::clamp(r.left(), room.left(), room.right() + 1 - r.width()));
      r.moveTop(std::clamp(r.top(), room.top(), room.bottom() + 1 - r.height()));
      resize(r.size());
    }
    move(r.topLeft());
  }
  // showNormal also brings back a minimised window.
  showNormal();
  raise();
  activateWindow();
  tbHelp->setFocus(Qt::OtherFocusReason);
}

void THelpWindow::FollowLink(const QUrl& link) {
  // Resolved against the current page, so relative links reach their files.
  const QUrl target = tbHelp->source().resolved(link);
  // The link and its resolved target are both checked: a relative link counts as our own only when
  // the page it resolves against is as well.
  if (OwnPage(link) && OwnPage(target)) {
    SetStatus({});
    tbHelp->setSource(target);
    return;
  }
  // The unresolved link goes to the desktop; an empty DesktopOpen counts as no program.
  SetStatus(DesktopOpen && DesktopOpen(link) ? QString() : NoProgramMessage(link));
}

void THelpWindow::FindNext(bool backward) {
  const QString text = ebHelpFind->text();
  // An empty search does nothing and leaves the status as it is.
  if (text.isEmpty()) return;
  const QTextDocument::FindFlags flags =
      backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  // find starts from the current cursor and moves the selection onto the match.
  if (!tbHelp->find(text, flags)) {
    // Round the end of the page, from its other end.
    const QTextCursor where = tbHelp->textCursor();
    QTextCursor cursor = where;
    // Backward search wraps from the end, forward search from the start.
    cursor.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    tbHelp->setTextCursor(cursor);
    if (!tbHelp->find(text, flags)) {
      tbHelp->setTextCursor(where);  // the reader stays where he was
      SetStatus(lblHelpNotFound->text().arg(text));
      return;
    }
  }
  // A match clears an earlier not-found message.
  SetStatus({});
}

// Shift+Enter in the search line finds backward.
bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
  // Turned on at the first showing only; the check keeps later showings from setting it again.
  if (watched == ebHelpFind && event->type() == QEvent::Show && !ebHelpFind->isClearButtonEnabled())
    ebHelpFind->setClearButtonEnabled(true);
  if (watched == ebHelpFind && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ShiftModifier)) {
      FindNext(true);
      // Consumed, so the line's returnPressed does not also search forward.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
