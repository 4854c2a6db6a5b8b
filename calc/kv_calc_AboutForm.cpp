/*
 * Builds the About dialog from widgets at fixed pixel positions and sends every help, address and
 * folder target through the replaceable ShellOpen, DesktopOpen and ShowWarning callbacks. The
 * constructor sets the callbacks and the help window, then CreateControls builds the labels and
 * FormCreate paints the header band. CreateControls makes hidden labels first because ComposedText
 * reads translatable parts of texts from them. eventFilter drives the address labels Label7,
 * Label8 and Label9, but only while IsLink holds. A failed open shows the help page in the
 * program's own help window; any other target gets a warning instead.
 */
#include "kv_calc_AboutForm.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DrawGradient.h"
#include "HelpWindow.h"
#include "KVXUtils.h"
#include "LanguageFollower.h"

// Supplied by the build (calc/CMakeLists.txt).
#if !defined(KV_VERSION) || !defined(KV_HOMEPAGE_URL) || !defined(KV_EMAIL_URL)
#error "KV_VERSION, KV_HOMEPAGE_URL and KV_EMAIL_URL come from the build"
#endif

namespace {

// kNavy is the resting colour of a link label and kLinkHover its colour under the pointer. The
// header band runs from white to kBandEnd, and the window background from white to kBackgroundEnd.
const QColor kNavy(0, 0, 128);
const QColor kLinkHover(0, 0, 255);
const QColor kBandEnd(121, 188, 255);
const QColor kBackgroundEnd(217, 236, 255);

// The licence column at the lower right, above the program folder; the
// addresses beside it end before it (their tooltips keep the whole address).
constexpr int kLicenseLeft = 304;
// Labels whose top lies above this y end at kLicenseLeft - 8 = 296; lower ones (Label6 at 264,
// Label8 at 280) may reach the window width minus 8.
constexpr int kLicenseBottom = 256;

// The size is given in pixels, to match the fixed pixel geometry of every control.
QFont Verdana(int pixels, bool bold = false, bool italic = false) {
  QFont font("Verdana");
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// The role is changed on a copy of the label's own palette, so only this label is recoloured.
void SetTextColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// The icon's magenta background is its transparent colour.
QPixmap AbacusPicture() {
  QPixmap picture = QPixmap::fromImage(QImage(":/abacus.png"));
  picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255)));
  return picture;
}

QString ExecutablePath() {
  return QCoreApplication::applicationFilePath();
}

}  // namespace

// A dot that belongs to a folder is ignored. For "/a.b/calc", dot 2 is not greater than slash 4 +
// 1, so the result is "/a.b/calc.html". For "/x/calc.bin", dot 6 > 3 gives "/x/calc.html".
QString HelpFileName(const QString& executablePath) {
  const qsizetype slash = executablePath.lastIndexOf('/');
  const qsizetype dot = executablePath.lastIndexOf('.');
  // A name that starts with its only dot ("/x/.calc") has no extension.
  if (dot > slash + 1) return executablePath.left(dot) + ".html";
  return executablePath + ".html";
}

// The copy in the shared data folder, under the same file name, is used only when it exists and
// the one beside the executable does not. In every other case, including when neither exists, the
// page beside the executable is chosen.
QUrl TKVAboutForm::HelpUrl() {
  const QString beside = HelpFileName(ExecutablePath());
  const QString installed =
      QString::fromStdString(SharedDataFolder(ExecutablePath().toStdString())) + "/" +
      QFileInfo(beside).fileName();
  // A missing page is left to the desktop, as the one beside the executable.
  return QUrl::fromLocalFile(
      !QFileInfo(beside).isFile() && QFileInfo(installed).isFile() ? installed : beside);
}

TMakerAddresses TMakerAddresses::FromBuild() {
  return {QStringLiteral(KV_HOMEPAGE_URL), QStringLiteral(KV_EMAIL_URL)};
}

QUrl TMakerAddresses::HomepageUrl() const {
  // An empty address gives an empty QUrl, which IsLink and the Open methods treat as not given.
  // fromUserInput reads text without a scheme as a web address.
  return Homepage.isEmpty() ? QUrl() : QUrl::fromUserInput(Homepage);
}

QUrl TMakerAddresses::EMailUrl() const {
  return EMail.isEmpty() ? QUrl() : QUrl::fromUserInput(EMail);
}

QUrl TKVAboutForm::HomepageUrl() const {
  return addresses_.HomepageUrl();
}

QUrl TKVAboutForm::EMailUrl() const {
  return addresses_.EMailUrl();
}

// Label8 shows this URL's text and is always a link.
QUrl TKVAboutForm::FolderUrl() {
  return QUrl::fromLocalFile(QFileInfo(ExecutablePath()).absolutePath() + "/");
}

// ShellOpen captures this, not the current DesktopOpen, so a DesktopOpen replaced after
// construction is the one it calls.
TKVAboutForm::TKVAboutForm(QWidget* parent, TMakerAddresses addresses)
    : QDialog(parent), addresses_(std::move(addresses)) {
  setObjectName("KVAboutForm");
  setWindowTitle("Info");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(Verdana(11));
  setFixedSize(454, 301);
  DesktopOpen = [](const QUrl& target) { return QDesktopServices::openUrl(target); };
  ShellOpen = [this](const QUrl& target) {
    // A missing DesktopOpen counts the same as one that took no program, and both lead to
    // OpenFailed.
    if (!DesktopOpen || !DesktopOpen(target)) OpenFailed(target);
  };
  ShowWarning = [](QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Warning, "Warnung", message, QMessageBox::Ok, parent);
    box.exec();
  };
  // Beside the main window, not inside the About window: it stays open
  // while the user works on.
  helpWindow_ = new THelpWindow(parent ? parent : this);
  // The help window also asks this form's current DesktopOpen, so replacing it here changes the
  // help window too; without one it reports false.
  helpWindow_->DesktopOpen = [this](const QUrl& target) {
    return DesktopOpen && DesktopOpen(target);
  };
  // CreateControls must come first: FormCreate sizes its pixmap from imgGradient, which
  // CreateControls creates.
  CreateControls();
  FormCreate();
}

namespace {

// These names are the object names of hidden labels and must match the names passed to
// ComposedText; "%1" to "%3" are filled by QString::arg.
constexpr std::pair<const char*, const char*> kComposedTexts[] = {
    {"lblVersion", "Version %1 mit Qt %2, Programmdatei: %3"},
    {"lblSettingsFile", "Einstellungen: %1"},
    {"lblNoHomepage", "Dieser Build nennt keine Homepage."},
    {"lblNoEMail", "Dieser Build nennt keine Kontaktadresse."},
    {"lblLicenseShow", "Lizenztext anzeigen"},
};

}  // namespace

// Only direct children are searched. A missing label, for example one asked for before
// CreateControls made it, gives an empty text.
QString TKVAboutForm::ComposedText(const char* name) const {
  const auto* held = findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
  return held ? held->text() : QString();
}

void TKVAboutForm::CreateControls() {
  // Each label is parented to the dialog, which owns and deletes it.
  auto label = [this](const char* name, const QString& text, int x, int y, int w, int h) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    return l;
  };
  // A label that grows with its text from its place, within the window.
  auto fitted = [this](QLabel* l, int right) {
    // The width grows to the size hint but never below the width already set, and never past
    // right. Label7 at x 56 with right 296 gets at most 240 pixels, however long the address. The
    // height only grows.
    const QSize hint = l->sizeHint();
    const int room = right - l->x();
    l->resize(qMin(qMax(l->width(), hint.width()), room), qMax(l->height(), hint.height()));
  };
  // Texts put together or chosen at run time, held by hidden labels so that
  // a language package translates them like the captions.
  for (const auto& [name, text] : kComposedTexts)
    label(name, QString::fromUtf8(text), 0, 0, 0, 0)->hide();

  fldIcon = new QFrame(this);
  fldIcon->setObjectName("fldIcon");
  fldIcon->setGeometry(8, 8, 57, 57);
  fldIcon->setFrameStyle(QFrame::Box | QFrame::Plain);
  fldIcon->setLineWidth(1);
  QPalette iconPalette = fldIcon->palette();
  // The icon's frame is filled with the palette's Base colour instead of the window colour, so the
  // picture sits on its own background.
  iconPalette.setColor(QPalette::Window, iconPalette.color(QPalette::Base));
  fldIcon->setPalette(iconPalette);
  fldIcon->setAutoFillBackground(true);

  imgIcon = new QLabel(fldIcon);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setGeometry(1, 1, 55, 55);
  imgIcon->setAlignment(Qt::AlignCenter);
  imgIcon->setPixmap(AbacusPicture());

  imgGradient = label("imgGradient", QString(), 64, 8, 377, 25);

  // The band starts on the frame's last column; the frame stays whole.
  fldIcon->raise();

  lblKorvane = label("lblKorvane", "Korvane", 72, 8, 225, 25);
  lblKorvane->setFont(Verdana(21, true, true));

  // spLine is a one-pixel-high widget filled with the Dark colour, drawn as a rule under the
  // header text.
  spLine = new QWidget(this);
  spLine->setObjectName("spLine");
  spLine->setGeometry(72, 32, 369, 1);
  QPalette linePalette = spLine->palette();
  linePalette.setColor(QPalette::Window, linePalette.color(QPalette::Dark));
  spLine->setPalette(linePalette);
  spLine->setAutoFillBackground(true);

  lblProgramName = label("lblProgramName", "Korvane Taschenrechner", 64, 35, 381, 18);
  lblProgramName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblProgramName->setFont(Verdana(16));

  Label1 = label("Label1", "Rechenwerk, Fenster, Rechenrahmen-Symbol und Hilfe: das Korvane-Team.",
                 8, 72, 441, 25);
  // Label2 is created empty, and ShowProgramInformation fills it straight away; it writes to
  // Label2, so it may only run from here on.
  Label2 = label("Label2", QString(), 8, 112, 433, 33);
  ShowProgramInformation();
  Label3 = label("Label3",
                 "Das Programm wird ohne jede Gewähr weitergegeben. Anleitung, Neuigkeiten "
                 "und Kontakt finden Sie unter den folgenden Adressen.",
                 8, 160, 433, 33);
  for (QLabel* l : {Label1, Label2, Label3}) {
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

  Label4 = label("Label4", "Homepage:", 32, 192, 165, 13);
  // Without an address from the build the label says so and is no link.
  Label7 = label("Label7",
                 HomepageUrl().isEmpty() ? ComposedText("lblNoHomepage") : HomepageUrl().toString(),
                 56, 208, 117, 13);
  Label5 = label("Label5", "Kontakt:", 32, 228, 216, 13);
  Label9 =
      label("Label9", EMailUrl().isEmpty() ? ComposedText("lblNoEMail") : EMailUrl().toString(), 56,
            244, 213, 13);
  Label6 = label("Label6", "Programmordner:", 32, 264, 207, 13);
  Label8 = label("Label8", FolderUrl().toString(), 56, 280, 280, 13);
  // The rows beside the licence column end before it.
  const auto right = [this](const QLabel* l) {
    return l->y() < kLicenseBottom ? kLicenseLeft - 8 : width() - 8;
  };
  for (QLabel* l : {Label4, Label5, Label6}) {
    l->setFont(Verdana(11, true));
    fitted(l, right(l));
  }
  // Plain text keeps an address from being read as markup. A label that is not a link is only
  // fitted: it gets no colour, no cursor and no event filter, so it never reacts to the mouse.
  for (QLabel* l : {Label7, Label8, Label9}) {
    l->setFont(Verdana(11));
    l->setTextFormat(Qt::PlainText);
    if (!IsLink(l)) {
      fitted(l, right(l));
      continue;
    }
    SetTextColour(l, kNavy);
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(l->text());  // the whole address, should the window cut it
    l->setTextFormat(Qt::PlainText);
    // Routes the label's events to eventFilter, which handles hover and click.
    l->installEventFilter(this);
    fitted(l, right(l));
  }

  // With the window 454 wide, the licence column is 454 - 8 - 304 = 142 pixels wide, and the text
  // wraps within 30 pixels of height.
  lblLicense = label("lblLicense", "Lizenz: GPL-3.0-or-later", kLicenseLeft, 196,
                     width() - 8 - kLicenseLeft, 30);
  lblLicense->setWordWrap(true);
  lblLicense->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  btnLicense = new QPushButton("&Lizenztext...", this);
  btnLicense->setObjectName("btnLicense");
  btnLicense->setGeometry(kLicenseLeft, 230, width() - 8 - kLicenseLeft, 25);
  // The callback rebuilds Label2, puts back the notes of address labels that are not links, and
  // sets the button's accessible name, all from the hidden labels' current texts. Link labels keep
  // their addresses.
  FollowLanguage(this, [this] {
    ShowProgramInformation();
    if (!IsLink(Label7)) Label7->setText(ComposedText("lblNoHomepage"));
    if (!IsLink(Label9)) Label9->setText(ComposedText("lblNoEMail"));
    btnLicense->setAccessibleName(ComposedText("lblLicenseShow"));
  });
  // Enter keeps doing nothing here, as before the button came; Space and Alt+L open it.
  btnLicense->setAutoDefault(false);
  connect(btnLicense, &QPushButton::clicked, this, &TKVAboutForm::ShowLicense);
}

// Any label other than these three gives false.
bool TKVAboutForm::IsLink(const QLabel* label) const {
  if (label == Label7) return !HomepageUrl().isEmpty();
  if (label == Label9) return !EMailUrl().isEmpty();
  return label == Label8;
}

// The text is rebuilt at once. An empty path leaves the settings line out of Label2.
void TKVAboutForm::SetSettingsFile(const QString& path) {
  settingsFile_ = path;
  ShowProgramInformation();
}

void TKVAboutForm::ShowProgramInformation() {
  // Fills the placeholders in order: the build's version, the version of the Qt library loaded at
  // run time, and the executable's file name.
  QString text = ComposedText("lblVersion")
                     .arg(QStringLiteral(KV_VERSION), QString::fromLatin1(qVersion()),
                          QFileInfo(ExecutablePath()).fileName());
  if (!settingsFile_.isEmpty()) {
    // The home folder as "~", so that the path fits the window.
    QString shown = QDir::toNativeSeparators(settingsFile_);
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    // The separator is part of the test, so with home "/home/u" the path "/home/u/.config/a.INI"
    // shows as "~/.config/a.INI", while "/home/u2/a.INI" is not shortened. A home of "/" is
    // excluded because it would shorten every path. The tooltip keeps the full path.
    if (!home.isEmpty() && home != "/" && shown.startsWith(home + QDir::separator()))
      shown = "~" + shown.mid(home.size());
    text += "\n" + ComposedText("lblSettingsFile").arg(shown);
    Label2->setToolTip(QDir::toNativeSeparators(settingsFile_));
  }
  Label2->setText(text);
}

void TKVAboutForm::FormCreate() {
  // The band is drawn once into a pixmap the size of imgGradient. It is filled white first because
  // a new pixmap's content is undefined.
  QPixmap band(imgGradient->size());
  band.fill(Qt::white);
  QPainter painter(&band);
  DrawGradient(painter, band.rect(), true, {QColor(255, 255, 255), kBandEnd});
  painter.end();
  imgGradient->setPixmap(band);
}

// Each paint covers the whole dialog with the gradient from white to kBackgroundEnd; the child
// widgets draw over it.
void TKVAboutForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawGradient(painter, rect(), false, {QColor(255, 255, 255), kBackgroundEnd});
}

void TKVAboutForm::Execute() {
  // Centred over the main window at every opening, wherever it was moved.
  setAttribute(Qt::WA_Moved, false);
  exec();
}

void TKVAboutForm::OpenHelp() {
  Open(HelpUrl());
}
void TKVAboutForm::OpenHomepage() {
  // Without an address, OpenHomepage and OpenEMail do nothing, while OpenHelp always tries its
  // target.
  if (!HomepageUrl().isEmpty()) Open(HomepageUrl());
}
void TKVAboutForm::OpenEMail() {
  if (!EMailUrl().isEmpty()) Open(EMailUrl());
}

void TKVAboutForm::ShowLicense() {
  // The licence dialog is built on first use and then reused, so later calls only reopen it.
  // open() shows it window-modal and returns at once.
  if (!licenseDlg_) {
    licenseDlg_ = new QDialog(this);
    licenseDlg_->setObjectName("LicenseDlg");
    licenseDlg_->setWindowTitle("Lizenz");
    licenseDlg_->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* text = new QPlainTextEdit(licenseDlg_);
    text->setObjectName("memLicense");
    text->setAccessibleName("Lizenztext");
    text->setReadOnly(true);
    // The text is laid out in columns of 72 characters.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile license(":/LICENSE");
    // When the resource cannot be opened, the text stays empty.
    text->setPlainText(license.open(QIODevice::ReadOnly) ? QString::fromUtf8(license.readAll())
                                                         : QString());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, licenseDlg_);
    buttons->setObjectName("btnLicenseClose");
    // The Close button has the reject role, so it emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, licenseDlg_, &QDialog::reject);
    auto* layout = new QVBoxLayout(licenseDlg_);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // The width of 80 "M" characters in the fixed font, plus 48, leaves room beyond the
    // 72-character columns for margins and a scroll bar; the height is 520.
    const int columns = text->fontMetrics().horizontalAdvance(QString(80, 'M'));
    licenseDlg_->resize(columns + 48, 520);
  }
  licenseDlg_->open();
}

// With ShellOpen emptied, no target is opened at all.
void TKVAboutForm::Open(const QUrl& target) {
  if (ShellOpen) ShellOpen(target);
}

void TKVAboutForm::OpenFailed(const QUrl& target) {
  // The comparison uses HelpUrl as computed now, so it also matches the installed copy when that
  // one was chosen.
  if (target == HelpUrl()) {
    helpWindow_->ShowPage(target);
    return;
  }
  // The Help menu can open targets while the About window is hidden; the warning then belongs to
  // the main window.
  QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
  if (ShowWarning) ShowWarning(owner, helpWindow_->NoProgramMessage(target));
}

void TKVAboutForm::Label7MouseEnter(QObject* sender) {
  auto* link = qobject_cast<QLabel*>(sender);
  if (!link) return;
  // While the pointer is over a link, the link is drawn in kLinkHover and underlined.
  SetTextColour(link, kLinkHover);
  QFont font = link->font();
  font.setUnderline(true);
  link->setFont(font);
}

void TKVAboutForm::Label7MouseLeave(QObject* sender) {
  auto* link = qobject_cast<QLabel*>(sender);
  if (!link) return;
  SetTextColour(link, kNavy);
  // Resets the face to plain (not bold, italic, underlined or struck out); the family and size
  // stay.
  QFont font = link->font();
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  link->setFont(font);
}

void TKVAboutForm::Label7Click(QObject* sender) {
  auto* link = qobject_cast<QLabel*>(sender);
  if (!link) return;
  // The caption is the complete address; it is opened as it stands.
  Open(QUrl::fromUserInput(link->text()));
}

bool TKVAboutForm::eventFilter(QObject* watched, QEvent* event) {
  // Only the three address labels, and only while they are links, are handled here. A click counts
  // only for a left button released inside the label, so releasing after dragging off does
  // nothing. The base result is always returned, so the labels still receive every event.
  if ((watched == Label7 || watched == Label8 || watched == Label9) &&
      IsLink(static_cast<QLabel*>(watched))) {
    switch (event->type()) {
      case QEvent::Enter:
        Label7MouseEnter(watched);
        break;
      case QEvent::Leave:
        Label7MouseLeave(watched);
        break;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* link = static_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && link->rect().contains(mouse->position().toPoint()))
          Label7Click(watched);
        break;
      }
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}
