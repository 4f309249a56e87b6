// Program entry: the Qt application around the window model.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8("OSTREL(ЗАЛТ)"));
  return 0;
}
