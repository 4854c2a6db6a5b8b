#include "kv_SelLngForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "KVXUtils.h"
#include "LngPackHeader.h"

namespace {

constexpr const char* kExtension = ".klp";

// "description|pattern|..." as Qt writes filters: "description (pattern);;...".
QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    out << (parts[i].contains("(" + patterns + ")") ? parts[i] : parts[i] + " (" + patterns + ")");
  }
  return out.join(";;");
}

// The folder part of a path, with its separator; empty when it has none.
QString FolderPart(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf('/'), path.lastIndexOf(QDir::separator()));
  return slash < 0 ? QString() : path.left(slash + 1);
}

bool SameFolder(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
#ifdef _WIN32
  return !ca.isEmpty() && ca.compare(cb, Qt::CaseInsensitive) == 0;
#else
  // Folder names differ by case here: /opt/Calc is not /opt/calc.
  return !ca.isEmpty() && ca == cb;
#endif
}

bool HasPackageExtension(const QString& fileName) {
  return fileName.endsWith(kExtension, Qt::CaseInsensitive);
}

}  // namespace

TSelLngDlg::TSelLngDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SelLngDlg");
  setWindowTitle("Sprache wählen");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QFont font("MS Sans Serif");
  font.setPointSize(8);
  setFont(font);
  setFixedSize(337, 201);

  grpLanguage = new QGroupBox("Sprache", this);
  grpLanguage->setObjectName("grpLanguage");
  grpLanguage->setGeometry(8, 8, 321, 153);

  auto radio = [this](const char* name, const QString& caption, int top) {
    auto* rb = new QRadioButton(caption, grpLanguage);
    rb->setObjectName(name);
    rb->setGeometry(16, top, 289, 17);
    connect(rb, &QRadioButton::toggled, this, [this](bool checked) {
      if (checked) rbNoneClick();
    });
    return rb;
  };
  rbNone = radio("rbNone", "Keine (Deutsch)", 24);
  rbFound = radio("rbFound", "Eine der Gefundenen:", 48);
  cbFound = new QComboBox(grpLanguage);
  cbFound->setObjectName("cbFound");
  cbFound->setEditable(false);
  cbFound->setGeometry(48, 68, 257, 21);
  rbCustom = radio("rbCustom", "Sprachpacket suchen:", 96);
  ebCustom = new QLineEdit(grpLanguage);
  ebCustom->setObjectName("ebCustom");
  ebCustom->setReadOnly(true);
  ebCustom->setGeometry(48, 116, 185, 21);
  btnCustom = new QPushButton("Durchsuchen", grpLanguage);
  btnCustom->setObjectName("btnCustom");
  btnCustom->setGeometry(232, 115, 75, 25);
  connect(btnCustom, &QPushButton::clicked, this, &TSelLngDlg::btnCustomClick);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(176, 168, 75, 25);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  btnCancel = new QPushButton("Abbrechen", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(256, 168, 75, 25);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape too

  setTabOrder(rbNone, rbFound);
  setTabOrder(rbFound, rbCustom);
  setTabOrder(rbCustom, cbFound);
  setTabOrder(cbFound, ebCustom);
  setTabOrder(ebCustom, btnCustom);
  setTabOrder(btnCustom, btnOK);
  setTabOrder(btnOK, btnCancel);

  rbNone->setChecked(true);
  rbNoneClick();
}

QString TSelLngDlg::Folder() const {
  return ExecutableFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ExecutableFolder;
}

void TSelLngDlg::rbNoneClick() {
  cbFound->setEnabled(rbFound->isChecked());
  ebCustom->setEnabled(rbCustom->isChecked());
  btnCustom->setEnabled(rbCustom->isChecked());
}

void TSelLngDlg::SelectFoundEntry(const QString& name) {
  const auto fileText = [this](int i) {
    const QString file = QFileInfo(cbFound->itemData(i).toString()).fileName();
    return HasPackageExtension(file) ? file.chopped(int(qstrlen(kExtension))) : file;
  };
  for (int i = cbFound->count() - 1; i >= 0; --i)
    if (cbFound->itemText(i).compare(name, Qt::CaseInsensitive) == 0 ||
        fileText(i).compare(name, Qt::CaseInsensitive) == 0) {
      cbFound->setCurrentIndex(i);
      return;
    }
}

QString TSelLngDlg::InstalledFolder() const {
  return SharedFolder.isEmpty() ? QString::fromStdString(SharedDataFolder(
                                      QCoreApplication::applicationFilePath().toStdString()))
                                : SharedFolder;
}

void TSelLngDlg::ListPackages() {
  cbFound->clear();
  struct Entry {
    QString text, path;  // text: the file's name without the extension
    QString shown;       // the language its header names, else text
  };
  std::vector<Entry> entries;
  // The executable's folder first: its packages hide installed ones of the
  // same name. The installed folder is listed only when it is another one.
  QStringList folders{Folder()};
  if (!SameFolder(InstalledFolder(), Folder())) folders << InstalledFolder();
  for (const QString& folder : folders) {
    std::vector<std::string> files;
    ListFolderFiles(folder.toStdString(), files);
    const size_t before = entries.size();
    for (const std::string& path : files) {
      const QString fileName = QFileInfo(QString::fromStdString(path)).fileName();
      if (!HasPackageExtension(fileName)) continue;
      const QString text = fileName.chopped(int(qstrlen(kExtension)));
      const bool hidden = std::any_of(
          entries.begin(), entries.begin() + long(before),
          [&](const Entry& e) { return e.text.compare(text, Qt::CaseInsensitive) == 0; });
      if (!hidden) entries.push_back({text, QDir(folder).absoluteFilePath(fileName), {}});
    }
  }
  // A package shows the language it names ("English"); a name two packages
  // share is told apart by their files.
  for (Entry& e : entries) {
    e.shown = QString::fromStdString(LngPackLanguage(e.path.toStdString())).trimmed();
    if (e.shown.isEmpty()) e.shown = e.text;
  }
  std::vector<bool> shared(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    shared[i] = entries[i].shown != entries[i].text &&
                std::count_if(entries.begin(), entries.end(), [&](const Entry& other) {
                  return other.shown.compare(entries[i].shown, Qt::CaseInsensitive) == 0;
                }) > 1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (shared[i]) entries[i].shown += " (" + entries[i].text + ")";
  // Alphabetical without regard to case; names equal but for case in a
  // fixed order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const int c = a.shown.compare(b.shown, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a.path < b.path;
  });
  // Each entry keeps its file's own path: fr.KLP is no fr.klp here.
  for (const Entry& e : entries) cbFound->addItem(e.shown, e.path);
  rbFound->setEnabled(cbFound->count() > 0);
  if (cbFound->count() > 0) cbFound->setCurrentIndex(0);
}

void TSelLngDlg::Preset(const QString& fileName) {
  const QFileInfo file(fileName);
  if (fileName.isEmpty() || !file.isFile()) {
    rbNone->setChecked(true);
    return;
  }
  // A listed file is chosen in the list. Anything else (a file elsewhere, one
  // beside the executable without the package extension, an installed one
  // hidden by a package of that name beside the executable) is shown with
  // its path, so that OK keeps it.
  int listed = -1;
  for (int i = 0; i < cbFound->count(); ++i)
    if (SameFolder(cbFound->itemData(i).toString(), file.absoluteFilePath())) listed = i;
  if (listed < 0) {
    ebCustom->setText(fileName);
    rbCustom->setChecked(true);
    return;
  }
  cbFound->setCurrentIndex(listed);
  rbFound->setChecked(true);
}

bool TSelLngDlg::Execute(std::string& fileName) {
  rbNone->setChecked(true);
  rbNoneClick();
  ListPackages();
  Preset(QString::fromStdString(fileName));

  setAttribute(Qt::WA_Moved, false);  // centred over the main window each time
  const int result = RunModal ? RunModal(this) : exec();
  if (result != QDialog::Accepted) return false;

  if (rbNone->isChecked()) {
    fileName.clear();
  } else if (rbFound->isChecked()) {
    const QString path = cbFound->currentData().toString();
    fileName = path.isEmpty() ? std::string() : QDir::toNativeSeparators(path).toStdString();
  } else {
    fileName = ebCustom->text().toStdString();
  }
  return true;
}

void TSelLngDlg::btnCustomClick() {
  const QString current = ebCustom->text();
  const QString folder = FolderPart(current);
  QString chosen;
  if (AskPackageFile) {
    chosen = AskPackageFile(this, current, folder, kPackageFilter);
  } else {
    QFileDialog dialog(this);
    dialog.setObjectName("OpenDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // No option set: a name of a file that does not exist is accepted.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(kPackageFilter));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (!current.isEmpty()) dialog.selectFile(current);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  if (!chosen.isEmpty())
    ebCustom->setText(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()));
}
