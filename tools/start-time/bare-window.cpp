// kv-bare-window: an empty Qt window of the calculator's size, the
// yardstick its start time is measured against.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Korvane Taschenrechner");
  window.resize(429, 355);
  window.show();
  return app.exec();
}
