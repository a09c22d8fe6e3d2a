#include "sessions/sitzung_export/pdf/pdf.h"

#include <QtCore/QBuffer>
#include <QtCore/QMarginsF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextDocument>
#include <QtGui/QTextOption>

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "sessions/sitzung_export/text.h"

namespace quorvel::sitzung_export {

namespace {

constexpr double FUSS = 118.11023622047244;  // 10 mm at 300 dpi

std::string e(const Json& wert) { return maskiere(wert, "&#x27;"); }

constexpr const char* GRAU = R"(<span style="color:#808080;">[)";

}  // namespace

std::string _pdf_html(std::string_view titel, const std::tm& beginn, double dauer_s, const Json& saetze,
                      const Wer& wer, const Json& zusammenfassung, const Beschriftung& b) {
  std::string t = text::to_utf8(text::strip(text::from_utf8(_bereinige(titel))));
  if (t.empty()) t = zeitform(beginn, "%Y-%m-%d %H:%M");
  std::string h = R"(<h1 style="font-size:20pt;margin:0 0 4pt 0;">)" + e(t) + "</h1>" +
                  R"(<p style="color:#808080;margin:0 0 14pt 0;">)" + e(_kopfzeile(beginn, dauer_s)) + "</p>";
  const std::string h2 = R"(<h2 style="font-size:15pt;margin:14pt 0 6pt 0;">)";
  const std::string h3 = R"(<h3 style="font-size:12pt;margin:10pt 0 4pt 0;">)";
  if (const auto s = _zusammenfassung(zusammenfassung)) {
    h += h2 + e(b.at("zusammenfassung")) + "</h2>";
    if (!s->worum.empty()) h += "<p>" + e(s->worum) + "</p>";
    if (!s->punkte.empty()) {
      h += h3 + e(b.at("punkte")) + "</h3>";
      int n = 0;
      for (const auto& [text, zeit] : s->punkte) {
        h += R"(<p style="margin:0 0 4pt 0;">)" + std::to_string(++n) + ". " +
             (zeit ? std::string(GRAU) + _zeit(*zeit) + "]</span> " : std::string()) + e(text) + "</p>";
      }
    }
    if (!s->aufgaben.empty()) {
      h += h3 + e(b.at("aufgaben")) + "</h3>";
      for (const auto& a : s->aufgaben) h += R"(<p style="margin:0 0 4pt 0;">)" "\u2022 " + e(a) + "</p>";
    }
    h += h2 + e(b.at("text")) + "</h2>";
  }
  for (const Absatz& a : _absaetze(saetze, wer)) {
    h += R"(<p style="margin:0 0 8pt 0;">)" + (a.sprecher.empty() ? std::string() : "<b>" + e(a.sprecher) + "</b> ") +
         GRAU + _zeit(a.start) + "]</span> " + e(a.text) + "</p>";
  }
  return h;
}

std::filesystem::path schreibe_pdf(const std::filesystem::path& ordner, std::string_view titel, const std::tm& beginn,
                                   double dauer_s, const Json& saetze, const Optionen& o) {
  // Fonts and the painter need a GUI application; one made here would live
  // on a worker thread, which Qt does not allow.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) throw KeineOberflaeche();
  const Beschriftung b = _beschrifte(o.beschriftung);
  const QString html = QString::fromStdString(
      _pdf_html(titel, beginn, dauer_s, saetze, _wer_fn(o.du, o.andere, o.namen, o.sprecher_wort), o.zusammenfassung, b));
  const QString dokument_titel = QString::fromStdString(_bereinige(titel));
  // Painted into memory, then written like every other export.
  QByteArray bytes;
  {
    QBuffer puffer(&bytes);
    puffer.open(QIODevice::WriteOnly);
    QPdfWriter w(&puffer);
    w.setPageSize(QPageSize(QPageSize::A4));
    w.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    w.setResolution(300);
    w.setTitle(dokument_titel);
    w.setCreator(QStringLiteral("Quorvel"));
    const double breite = w.width(), hoehe = w.height();
    const double seite = hoehe - FUSS;
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&w);
    doc.setDefaultFont(QFont(QStringLiteral("Segoe UI"), 10));
    QTextOption option;
    option.setTextDirection(Qt::LayoutDirectionAuto);
    doc.setDefaultTextOption(option);
    doc.setHtml(html);
    doc.setPageSize(QSizeF(breite, seite));
    const int n = std::max(1, doc.pageCount());
    QPainter p(&w);
    const QFont fuss(QStringLiteral("Segoe UI"), 8);
    for (int i = 0; i < n; ++i) {
      if (i > 0) w.newPage();
      p.save();
      p.translate(0, -i * seite);
      doc.drawContents(&p, QRectF(0, i * seite, breite, seite));
      p.restore();
      p.setFont(fuss);
      p.setPen(QColor(Qt::gray));
      p.drawText(QRectF(0, seite, breite, FUSS), Qt::AlignCenter, QStringLiteral("%1 / %2").arg(i + 1).arg(n));
    }
    p.end();
  }
  const std::string inhalt = bytes.toStdString();
  return _schreibe_atomar(ordner, titel, beginn, ".pdf",
                          [&](const std::filesystem::path& pfad) { schreibe_bytes(pfad, inhalt); }, o.stamm);
}

}  // namespace quorvel::sitzung_export
