// The baseline of the start and memory benchmarks: a bare Qt window, built
// with the program's own flags. It shows its window and idles until it is
// ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget fenster;
  fenster.resize(480, 320);
  fenster.show();
  return QApplication::exec();
}
