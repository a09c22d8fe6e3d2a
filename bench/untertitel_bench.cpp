// The subtitle box's relayout after a live preview of 300 words, against one
// layout of the same rich text (the words muted) in a plain document: the front cut bisects,
// so the ratio should stay near log2(300) + 2, about 10.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextDocument>

#include <string>

#include "overlays/untertitel/untertitel.h"
#include "overlays/untertitel/woerter.h"

namespace {

using quorvel::ui::untertitel::Untertitel;

QApplication& anwendung() {
  static int argc = 1;
  static char name[] = "untertitel_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

std::string worte(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "wort" + std::to_string(i) + " ";
  return text;
}

void BM_Relayout300(benchmark::State& state) {
  anwendung();
  QWidget pille;
  pille.setGeometry(860, 900, 200, 60);
  Untertitel box(&pille);
  box.start();
  const std::string vorschau = worte(300);
  for (auto _ : state) box.vorschau(vorschau);
}
BENCHMARK(BM_Relayout300)->Unit(benchmark::kMicrosecond);

void BM_EinLayout300(benchmark::State& state) {
  anwendung();
  QFont schrift(QStringLiteral("Segoe UI Variable"));
  schrift.setPointSizeF(10.5);
  std::vector<quorvel::ui::untertitel::FarbWort> ws;
  for (const std::string& w : quorvel::ui::untertitel::woerter(worte(300)))
    ws.push_back({w, quorvel::ui::untertitel::LEISE});
  // The rich text the box lays out for a preview: every word muted.
  const QString html = QString::fromStdString("<div style=\"color:#eef2fa\">" +
                                              quorvel::ui::untertitel::intern::html(ws) + "</div>");
  for (auto _ : state) {
    QTextDocument doc;
    doc.setDefaultFont(schrift);
    doc.setDocumentMargin(0);
    doc.setTextWidth(Untertitel::BREITE - 2 * Untertitel::RAND);
    doc.setHtml(html);
    benchmark::DoNotOptimize(doc.size());
  }
}
BENCHMARK(BM_EinLayout300)->Unit(benchmark::kMicrosecond);

}  // namespace
