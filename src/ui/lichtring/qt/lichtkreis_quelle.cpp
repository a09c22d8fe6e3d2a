#include "ui/lichtring/qt/lichtkreis_quelle.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <tuple>

namespace quorvel::ui_qml::lichtkreis {
namespace {

using Schluessel = std::tuple<std::string, double, double, int, int, int>;

struct Eintrag {
  Schluessel schluessel;
  Pixel pixel;
};

// Cache, records and the computing step, behind one non-recursive lock.
struct Lager {
  std::mutex schloss;
  std::deque<Eintrag> eintraege;  // in insertion order
  std::size_t bytes = 0;
  std::deque<Messung> messungen;
  Rechner rechner;
};

Lager& lager() {
  static Lager l;
  return l;
}

double runden(double x, double stellen) {
  const double f = std::pow(10.0, stellen);
  return std::round(x * f) / f;
}

int hex(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// A decimal number as the whole part; none for anything else.
std::optional<double> zahl(const QString& teil) {
  bool ok = false;
  const double wert = QLocale::c().toDouble(teil.trimmed(), &ok);
  if (!ok || std::isnan(wert)) return std::nullopt;
  return wert;
}

QImage ersatz() {
  QImage leer(2, 2, QImage::Format_ARGB32_Premultiplied);
  leer.fill(0);
  return leer;
}

}  // namespace

Grund _farbe(std::string_view text) {
  QString rest = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  while (rest.startsWith(QLatin1Char('#'))) rest.remove(0, 1);
  if (rest.size() != 6) return ERSATZ_GRUND;
  std::array<int, 3> k{};
  for (int i = 0; i < 3; ++i) {
    const int hoch = hex(rest[2 * i]);
    const int tief = hex(rest[2 * i + 1]);
    if (hoch < 0 || tief < 0) return ERSATZ_GRUND;
    k[static_cast<std::size_t>(i)] = hoch * 16 + tief;
  }
  return {k[0], k[1], k[2]};
}

Pixel bild(std::string_view art, double radius, double dpr, Grund grund) {
  if (!art_daten(art)) throw std::out_of_range("lichtkreis: unbekannte Art '" + std::string(art) + "'");
  const double r = runden(radius, 2);
  const double d = runden(dpr, 4);
  Schluessel schluessel{std::string(art), r, d, grund.r, grund.g, grund.b};
  Lager& l = lager();
  std::lock_guard<std::mutex> lock(l.schloss);
  for (const Eintrag& e : l.eintraege) {
    if (e.schluessel == schluessel) return e.pixel;
  }
  const auto start = std::chrono::steady_clock::now();
  auto pixel = std::make_shared<const std::vector<std::uint8_t>>(l.rechner ? l.rechner(art, r, d, grund)
                                                                           : bildpunkte(art, r, d, grund));
  const std::size_t groesse = pixel->size();
  while (!l.eintraege.empty() && (static_cast<int>(l.eintraege.size()) >= LAGER_HOECHSTENS ||
                                  l.bytes + groesse > LAGER_BYTES_HOECHSTENS)) {
    l.bytes -= l.eintraege.front().pixel->size();
    l.eintraege.pop_front();
  }
  l.eintraege.push_back({std::move(schluessel), pixel});
  l.bytes += groesse;
  const auto kante = static_cast<int>(std::lround(std::sqrt(static_cast<double>(groesse / 4))));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  l.messungen.push_back({std::string(art), r, d, kante, groesse, ms});
  while (l.messungen.size() > MESSUNGEN_HOECHSTENS) l.messungen.pop_front();
  return pixel;
}

void lager_leeren() {
  Lager& l = lager();
  std::lock_guard<std::mutex> lock(l.schloss);
  l.eintraege.clear();
  l.bytes = 0;
  l.messungen.clear();
}

std::vector<Messung> messungen() {
  Lager& l = lager();
  std::lock_guard<std::mutex> lock(l.schloss);
  return {l.messungen.begin(), l.messungen.end()};
}

std::size_t lager_groesse() {
  Lager& l = lager();
  std::lock_guard<std::mutex> lock(l.schloss);
  return l.eintraege.size();
}

void rechner_setzen(Rechner rechner) {
  Lager& l = lager();
  std::lock_guard<std::mutex> lock(l.schloss);
  l.rechner = std::move(rechner);
}

LichtKreisBilder::LichtKreisBilder()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading) {}

QImage LichtKreisBilder::requestImage(const QString& id, QSize* size, const QSize& /*requestedSize*/) {
  try {
    const QStringList teile = id.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (teile.size() < 3) return ersatz();
    const std::string art = teile[0].toStdString();
    const std::optional<double> radius = zahl(teile[1]);
    const std::optional<double> dpr = zahl(teile[2]);
    if (!radius || !dpr || !art_daten(art)) return ersatz();
    const Grund grund = _farbe(teile.size() > 3 ? teile[3].toStdString() : std::string());
    const Pixel pixel = bild(art, std::clamp(*radius, 8.0, 400.0), std::clamp(*dpr, 0.25, 4.0), grund);
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(pixel->size() / 4))));
    if (static_cast<std::size_t>(n) * n * 4 != pixel->size()) return {};
    const QImage ueber(pixel->data(), n, n, 4 * n, QImage::Format_ARGB32_Premultiplied);
    QImage kopie = ueber.copy();
    if (kopie.isNull()) return {};
    if (size) *size = QSize(n, n);
    return kopie;
  } catch (...) {
    // Out of memory or a failed step: this one request ends with a null
    // image; the loader thread and the cache stay as they were.
    return {};
  }
}

void anmelden(QQmlEngine& engine) {
  engine.addImageProvider(QString::fromLatin1(NAME.data(), static_cast<qsizetype>(NAME.size())),
                          new LichtKreisBilder());
  engine.rootContext()->setContextProperty(QStringLiteral("LichtKreisBilder"), true);
}

}  // namespace quorvel::ui_qml::lichtkreis
