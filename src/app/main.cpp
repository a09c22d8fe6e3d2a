#include <QGuiApplication>

#include <cstdio>

#include "core/version.h"

// Until the start-up sequence stands, starting the program shows who it is
// and on which Qt platform it came up, then ends cleanly.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Quorvel-Daza"));
  QGuiApplication::setApplicationVersion(QString::fromUtf8(quorvel::version::VERSION));
  std::printf("Quorvel-Daza %s (Qt platform: %s)\n", quorvel::version::VERSION,
              QGuiApplication::platformName().toUtf8().constData());
  return 0;
}
