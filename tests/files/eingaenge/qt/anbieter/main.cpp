// Another program's side of the clipboard on the tests' own X server: it
// offers what it is told and holds the selection until its input closes.
//   quorvel_zwischenablage_anbieter urls <path>...   a list of file URLs
//   quorvel_zwischenablage_anbieter wav <file>       the file's bytes as audio/wav
// It prints "bereit" once the clipboard is its own.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 3) return 2;
  auto* m = new QMimeData;
  const QString art = QString::fromLocal8Bit(argv[1]);
  if (art == QLatin1String("urls")) {
    QList<QUrl> urls;
    for (int i = 2; i < argc; ++i) urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    m->setUrls(urls);
  } else if (art == QLatin1String("wav")) {
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly)) return 3;
    m->setData(QStringLiteral("audio/wav"), f.readAll());
  } else {
    return 2;
  }
  QGuiApplication::clipboard()->setMimeData(m, QClipboard::Clipboard);
  QSocketNotifier ende(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&ende, &QSocketNotifier::activated, &app, [&] {
    char c;
    if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
  });
  std::puts("bereit");
  std::fflush(stdout);
  return app.exec();
}
