// This program's side of the clipboard on the tests' own X server: the
// snapshot of every format, a text of its own in between and the
// hand-back, over Qt's real clipboard there. It answers line commands on
// the local socket named by its argument, as the target program does:
//   sichern       takes the snapshot;  clear  forgets it
//   text <text>   puts the text into the clipboard
//   zurueck       hands the snapshot back
// Each answer is "<byte count>\n<bytes>".
#include <QGuiApplication>

#include <optional>
#include <string>

#include "dictation/triggers/zwischenablage/mime_ablage.h"
#include "dictation/triggers/zwischenablage/schnappschuss.h"
#include "line_server.h"
#include "platform/backend.h"
#include "platform/qt/qt_text_clipboard.h"

namespace {

using namespace quorvel;

std::optional<zwischenablage::Schnappschuss> schnapp;

QByteArray run(const QString& line) {
  const QString command = line.section(' ', 0, 0);
  auto ablage = zwischenablage::mime_ablage();
  if (!ablage) return "no clipboard";
  if (command == "clear") {
    schnapp.reset();
    return "ok";
  }
  if (command == "sichern") {
    schnapp = zwischenablage::schnappschuss(ablage.get());
    return *schnapp ? "ok" : QByteArray::fromStdString(schnapp->text());
  }
  if (command == "text") {
    const auto done = platform::text_clipboard()->write_text(line.section(' ', 1).toStdString());
    return done.value ? "ok" : QByteArray::fromStdString("refused: " + done.error_text);
  }
  if (command == "zurueck") return zwischenablage::zuruecklegen(schnapp, ablage.get()) ? "ok" : "refused";
  return "unknown command";
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2 || !platform::qt::install_backends()) return 2;
  QLocalServer server;
  if (!quorvel::testing::serve_lines(server, argv[1], run)) return 3;
  return app.exec();
}
