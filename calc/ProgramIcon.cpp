#include "ProgramIcon.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "ProgramIconPixels.h"

QIcon ProgramIcon() {
  // Every size the icon theme's folders get, so that the window manager and
  // the task bar pick their own; compiled in rather than read from PNGs,
  // whose decoding was a good part of the start.
  QIcon icon;
  for (const TIconPixels& pixels : ProgramIconPixels())
    icon.addPixmap(
        QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(pixels.argb), pixels.size,
                                  pixels.size, QImage::Format_ARGB32_Premultiplied)));
  return icon;
}

void CreateWithProgramIcon(QWidget& window) {
  const QIcon icon = QApplication::windowIcon();
  // The window's own icon goes with its creation; for that moment alone the
  // application has none (no other window is open yet).
  window.setWindowIcon(icon);
  QApplication::setWindowIcon(QIcon());
  window.createWinId();
  QApplication::setWindowIcon(icon);
}
