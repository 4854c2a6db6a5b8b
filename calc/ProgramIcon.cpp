#include "ProgramIcon.h"

#include <QDir>

QIcon ProgramIcon() {
  // The installed icon theme's folders, as the build packs them; every size
  // there, so that the window manager and the task bar pick their own.
  QIcon icon;
  const QDir sizes(":/icons/hicolor");
  for (const QString& size : sizes.entryList(QDir::Dirs, QDir::Name)) {
    const QString file = sizes.filePath(size + "/apps/org.korvane.Taschenrechner.png");
    if (QFile::exists(file)) icon.addFile(file);
  }
  return icon;
}
