#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vorlind"));
  window.setFixedSize(434, 494);
  window.show();
  return app.exec();
}
