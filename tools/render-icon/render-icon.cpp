// Renders the desktop icon's pixel sizes from its drawing, at build time:
//   render-icon ICON.svg FOLDER NAME SIZE...
// writes FOLDER/hicolor/<n>x<n>/apps/NAME.png for each size. Qt's own SVG
// renderer, so that a normal build needs no tool beyond Qt.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: render-icon ICON.svg FOLDER NAME SIZE...\n");
    return 2;
  }
  QSvgRenderer drawing(args[1]);
  if (!drawing.isValid()) {
    std::fprintf(stderr, "render-icon: %s is no SVG drawing Qt can read\n", qPrintable(args[1]));
    return 1;
  }
  for (qsizetype i = 4; i < args.size(); ++i) {
    bool ok = false;
    const int size = args[i].toInt(&ok);
    if (!ok || size < 1 || size > 1024) {
      std::fprintf(stderr, "render-icon: %s is no icon size\n", qPrintable(args[i]));
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawing.render(&painter);
    painter.end();

    const QString folder = QString("%1/hicolor/%2x%2/apps").arg(args[2]).arg(size);
    // Written whole or not at all: a cut-off PNG must not reach the package.
    QSaveFile file(folder + "/" + args[3] + ".png");
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        !image.convertToFormat(QImage::Format_ARGB32).save(&file, "PNG") || !file.commit()) {
      std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
  }
  return 0;
}
