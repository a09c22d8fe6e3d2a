#include "ui/shell/update_uebergabe.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
#include <QStringDecoder>
#include <QImage>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <cmath>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "watch/qt/zeichenflaeche.h"

namespace quorvel::ui_qml::update_uebergabe {
namespace {

namespace fs = std::filesystem;

constexpr const char* GRUND_VORGABE = "#07080d";

std::int64_t monoton_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int ganz(double wert) { return static_cast<int>(std::nearbyint(wert)); }

double zahl_von(const QVariant& wert, double vorgabe = 0.0) {
  bool ok = false;
  const double z = wert.toDouble(&ok);
  return ok && std::isfinite(z) ? z : vorgabe;
}

// A value never breaks its line.
std::string einzeilig(const QString& text) { return text.simplified().toStdString(); }

// Cut toward zero; what is no number counts as 0.
long long gekappt(double v) {
  if (!std::isfinite(v)) return 0;
  if (v >= 9.2e18) return LLONG_MAX;
  if (v <= -9.2e18) return LLONG_MIN;
  return static_cast<long long>(std::trunc(v));
}

// The overlay's own account of ring and sentence; empty when it gives none.
QVariantMap daten_lesen(QQuickItem& overlay) {
  if (overlay.metaObject()->indexOfMethod("uebergabeDaten()") < 0) return {};
  QVariant antwort;
  if (!QMetaObject::invokeMethod(&overlay, "uebergabeDaten", Qt::DirectConnection, Q_RETURN_ARG(QVariant, antwort))) {
    return {};
  }
  if (antwort.metaType() == QMetaType::fromType<QJSValue>()) return antwort.value<QJSValue>().toVariant().toMap();
  return antwort.toMap();
}

std::error_code ersetzen(const fs::path& ziel, std::string_view bytes) {
  atomic_file::Options o;
  o.partial = fs::path(ziel.native() + std::string(NEU));
  return atomic_file::replace(ziel, bytes, o);
}

class Auftrag;
// Holds every running job: nothing else keeps one alive.
std::vector<Auftrag*>& offen() {
  static std::vector<Auftrag*> liste;
  return liste;
}

class Auftrag : public QObject {
 public:
  Auftrag(QQuickItem* overlay, fs::path ordner, Optionen optionen)
      : overlay_(overlay), ordner_(std::move(ordner)), o_(std::move(optionen)) {
    offen().push_back(this);
  }

  bool start() {
    if (!overlay_) return false;
    QQuickWindow* fenster = fenster_von(overlay_);
    if (!fenster || !fenster->isVisible()) return false;
    if (!overlay_->property("uebergabeRest").isValid()) return false;
    const QVariant uebergabe = overlay_->property("uebergabe");
    if (uebergabe.metaType() != QMetaType::fromType<bool>() || !uebergabe.toBool()) return false;
    frist_.setSingleShot(true);
    connect(&frist_, &QTimer::timeout, this, [this] { ende(std::nullopt); });
    connect(fenster, &QObject::destroyed, this, [this] { ende(std::nullopt); });
    connect(&warten_, &QTimer::timeout, this, [this] { steht(); });
    frist_.start(o_.frist_ms);
    warten_.start(TAKT_MS);
    steht();
    return true;
  }

  // The only way out; the job goes once control is back in the event loop.
  void ende(const std::optional<fs::path>& pfad) {
    if (erledigt_) return;
    erledigt_ = true;
    frist_.stop();
    warten_.stop();
    std::erase(offen(), this);
    deleteLater();
    if (!o_.fertig) return;
    try {
      o_.fertig(pfad);
    } catch (...) {
      // The caller's trouble is not the job's.
    }
  }

 private:
  // Bars, numbers and tips gone: the rest of the overlay is photographed.
  void steht() {
    if (erledigt_ || foto_) return;
    try {
      if (!overlay_) return ende(std::nullopt);
      const QVariant weg = overlay_->property("weg");
      if (zahl_von(weg) < 0.999) return;
      warten_.stop();
      QQuickWindow* fenster = fenster_von(overlay_);
      auto* rest = overlay_->property("uebergabeRest").value<QQuickItem*>();
      daten_ = daten_lesen(*overlay_);
      if (!fenster || !rest || daten_.isEmpty()) return ende(std::nullopt);
      double dpr = fenster->effectiveDevicePixelRatio();
      if (dpr == 0) dpr = 1.0;
      const QSize ziel(std::max(1, ganz(rest->width() * dpr)), std::max(1, ganz(rest->height() * dpr)));
      foto_ = rest->grabToImage(ziel);
      if (!foto_) return ende(std::nullopt);
      connect(foto_.data(), &QQuickItemGrabResult::ready, this, [this] { bereit(); });
    } catch (...) {
      ende(std::nullopt);
    }
  }

  void bereit() {
    if (erledigt_) return;
    std::optional<fs::path> pfad;
    try {
      pfad = schreiben_jetzt();
    } catch (...) {
      pfad.reset();
    }
    ende(pfad);
  }

  // The ring clock read before the picture work, with the time since it
  // last advanced, and the precise clock at that moment.
  std::pair<double, std::int64_t> uhr_lesen(QQuickItem& overlay) {
    const QVariant kreis = overlay.property("kreisZeit");
    double zeit = kreis.isValid() ? zahl_von(kreis) : zahl_von(daten_.value("ringZeit"));
    const std::int64_t jetzt = tick();
    const double stempel = zahl_von(overlay.property("kreisStempel"));
    const double seither = static_cast<double>(tick()) - stempel;
    if (stempel > 0 && seither >= 0 && seither <= 250) zeit += seither;
    return {zeit, jetzt};
  }

  std::optional<fs::path> schreiben_jetzt() {
    QQuickWindow* fenster = overlay_ ? fenster_von(overlay_) : nullptr;
    if (!fenster || !foto_) return std::nullopt;
    QImage rest_bild = foto_->image();
    if (rest_bild.isNull()) return std::nullopt;
    QQuickItem& overlay = *overlay_;
    const auto [ringzeit, jetzt] = uhr_lesen(overlay);
    double dpr = fenster->effectiveDevicePixelRatio();
    if (dpr == 0) dpr = 1.0;
    const QString grund_name = daten_.value("grund").toString();
    QColor grund(grund_name.isEmpty() ? QString::fromLatin1(GRUND_VORGABE) : grund_name);
    if (!grund.isValid()) grund = QColor(QString::fromLatin1(GRUND_VORGABE));

    QImage bild = fenster->grabWindow();
    if (bild.isNull()) {
      bild = QImage(std::max(1, ganz(fenster->width() * dpr)), std::max(1, ganz(fenster->height() * dpr)),
                    QImage::Format_RGB32);
      bild.fill(grund);
    }
    bild = bild.convertToFormat(QImage::Format_RGB32);
    bild.setDevicePixelRatio(1.0);
    rest_bild.setDevicePixelRatio(1.0);
    const QPointF ecke = overlay.mapToScene(QPointF(0, 0));
    const int ox = ganz(ecke.x() * dpr), oy = ganz(ecke.y() * dpr);
    if (!zeichenflaeche::malbar(&bild)) return std::nullopt;
    {
      QPainter maler(&bild);
      maler.fillRect(QRect(ox, oy, ganz(overlay.width() * dpr), ganz(overlay.height() * dpr)), grund);
      maler.drawImage(QPoint(ox, oy), rest_bild);
    }

    if (file_ops::create_directories(ordner_)) return std::nullopt;
    const fs::path bmp = fs::absolute(ordner_ / BILD_NAME);
    if (ersetzen(bmp, bmp32(bild))) return std::nullopt;

    const auto lage = fenster_lage(*fenster, bild.width(), bild.height());
    auto z = [&](const char* key) { return zahl_von(daten_.value(key)); };
    ZeilenWerte w;
    w.bild_pfad = bmp;
    w.fenster = {static_cast<double>(lage[0]), static_cast<double>(lage[1]), static_cast<double>(bild.width()),
                 static_cast<double>(bild.height())};
    w.ring = {z("ringMitteX"), z("ringMitteY"), z("ringRadius")};
    w.ringzeit = ringzeit;
    w.satz = {static_cast<double>(ganz((ecke.x() + z("satzX")) * dpr)),
              static_cast<double>(ganz((ecke.y() + z("satzY")) * dpr)), static_cast<double>(ganz(z("satzB") * dpr)),
              static_cast<double>(ganz(z("satzH") * dpr))};
    w.satz_text = daten_.value("satzText").toString().toStdString();
    w.satz_neustart = daten_.value("satzNeustart").toString().toStdString();
    w.satz_px = z("satzPx") * dpr;
    w.satz_farbe = daten_.value("satzFarbe").toString().toStdString();
    w.grund = grund.name().toStdString();
    w.dpi = lage[4];
    if (z("ringDaza") != 0) w.ring_daza = z("ringDaza");
    const Zusatz& zu = o_.zusatz;
    if (zu.kreuz) w.kreuz = std::vector<double>(zu.kreuz->begin(), zu.kreuz->end());
    w.ecken = zu.ecken;
    if (zu.app) w.app = static_cast<std::int64_t>(*zu.app);
    w.schluss = zu.schluss;
    w.tick = static_cast<double>(jetzt);
    std::string text;
    for (const std::string& zeile : zeilen(w)) text.append(zeile).append("\n");

    const fs::path txt = fs::absolute(ordner_ / DATEN_NAME);
    if (ersetzen(txt, text)) return std::nullopt;
    return txt;
  }

  QPointer<QQuickItem> overlay_;
  const fs::path ordner_;
  Optionen o_;
  bool erledigt_ = false;
  QTimer frist_{this};
  QTimer warten_{this};
  QSharedPointer<QQuickItemGrabResult> foto_;
  QVariantMap daten_;
};

void le16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::optional<std::int64_t> _tick_aus(std::int64_t zaehler, std::int64_t frequenz) {
  if (frequenz <= 0 || zaehler < 0) return std::nullopt;
  const __int128 ergebnis = static_cast<__int128>(zaehler) * 1000 / frequenz;
  if (ergebnis > INT64_MAX) return std::nullopt;
  return static_cast<std::int64_t>(ergebnis);
}

std::int64_t tick() {
  // The machine's monotonic counter in nanoseconds: the same for every
  // process, so the display continues the ring from our value.
  timespec ts{};
  if (::clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
    const __int128 ns = static_cast<__int128>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    if (ns >= 0 && ns <= INT64_MAX) {
      if (const auto ms = _tick_aus(static_cast<std::int64_t>(ns), 1'000'000'000)) return *ms;
    }
  }
  return monoton_ms();
}

QQuickWindow* fenster_von(const QQuickItem* teil) {
  if (!teil) return nullptr;
  // Through the window list, never the item's own window(): that one kept
  // the process from ending while it shut down.
  for (QWindow* w : QGuiApplication::allWindows()) {
    auto* q = qobject_cast<QQuickWindow*>(w);
    if (!q) continue;
    QQuickItem* inhalt = q->contentItem();
    if (inhalt && inhalt->isAncestorOf(teil)) return q;
  }
  return nullptr;
}

std::array<int, 5> fenster_lage(QQuickWindow& fenster, int breite_px, int hoehe_px) {
  double dpr = fenster.effectiveDevicePixelRatio();
  if (dpr == 0) dpr = 1.0;
  const int dpi = static_cast<int>(std::nearbyint(96 * dpr));
  return {static_cast<int>(std::nearbyint(fenster.x() * dpr)), static_cast<int>(std::nearbyint(fenster.y() * dpr)),
          breite_px, hoehe_px, dpi};
}

bool schreiben(QQuickItem* overlay, const std::filesystem::path& ordner, Optionen optionen) {
  auto* auftrag = new Auftrag(overlay, ordner, std::move(optionen));
  bool gestartet = false;
  try {
    gestartet = auftrag->start();
  } catch (...) {
    gestartet = false;
  }
  if (!gestartet) {
    // Ends without a word to the caller: a refused job never calls back.
    auftrag->disconnect();
    std::erase(offen(), auftrag);
    delete auftrag;
  }
  return gestartet;
}

std::string bmp32(const QImage& bild) {
  const QImage b = bild.convertToFormat(QImage::Format_RGB32);
  const auto breite = static_cast<std::uint32_t>(b.width());
  const auto hoehe = static_cast<std::uint32_t>(b.height());
  const std::uint32_t pixel = breite * hoehe * 4;
  std::string out;
  out.reserve(54 + pixel);
  out += "BM";
  le32(out, 54 + pixel);
  le32(out, 0);
  le32(out, 54);
  le32(out, 40);
  le32(out, breite);
  le32(out, hoehe);  // positive: the bottom row first
  le16(out, 1);
  le16(out, 32);
  le32(out, 0);  // BI_RGB
  le32(out, pixel);
  le32(out, 2835);
  le32(out, 2835);
  le32(out, 0);
  le32(out, 0);
  for (int y = b.height() - 1; y >= 0; --y) {
    const auto* zeile = reinterpret_cast<const char*>(b.constScanLine(y));
    const std::size_t anfang = out.size();
    out.append(zeile, breite * 4);
    for (std::size_t i = anfang + 3; i < out.size(); i += 4) out[i] = static_cast<char>(0xff);
  }
  return out;
}

std::string _zahl(double wert) {
  if (!std::isfinite(wert)) return "0";
  const double gerundet = std::nearbyint(wert);
  if (gerundet == wert && std::fabs(wert) < 1e15) return fmt::format("{}", static_cast<long long>(gerundet));
  std::string s = fmt::format("{:.3f}", wert);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string _wert(const std::string& text) { return einzeilig(QString::fromStdString(text)); }

std::vector<std::string> zeilen(const ZeilenWerte& w) {
  std::vector<std::string> aus;
  auto zeile = [&aus](std::string_view key, const std::string& wert) { aus.push_back(std::string(key) + "=" + wert); };
  auto vier = [](const std::array<double, 4>& v) {
    return fmt::format("{},{},{},{}", gekappt(v[0]), gekappt(v[1]), gekappt(v[2]), gekappt(v[3]));
  };
  auto klein = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  zeile("bild", w.bild_pfad.string());
  zeile("fenster", vier(w.fenster));
  zeile("ring", fmt::format("{},{},{}", gekappt(w.ring[0]), gekappt(w.ring[1]), _zahl(w.ring[2])));
  // Halves go to the even neighbour in the default rounding mode.
  zeile("ringzeit", std::to_string(gekappt(std::nearbyint(w.ringzeit))));
  zeile("satz", vier(w.satz));
  zeile("satz_text", _wert(w.satz_text.value_or("")));
  zeile("satz_neustart", _wert(w.satz_neustart.value_or("")));
  zeile("satz_px", _zahl(w.satz_px));
  zeile("satz_farbe", klein(_wert(w.satz_farbe)));
  zeile("grund", klein(_wert(w.grund)));
  zeile("dpi", std::to_string(gekappt(w.dpi)));
  if (w.ring_daza && *w.ring_daza != 0) zeile("ring_daza", _zahl(*w.ring_daza));
  if (w.kreuz && w.kreuz->size() == 4 && (*w.kreuz)[2] > 0 && (*w.kreuz)[3] > 0) {
    const auto& k = *w.kreuz;
    zeile("kreuz", vier({k[0], k[1], k[2], k[3]}));
  }
  if (w.ecken) zeile("ecken", *w.ecken ? "1" : "0");
  if (w.app && *w.app != 0) zeile("app", std::to_string(*w.app));
  if (w.schluss) zeile("schluss", *w.schluss ? "1" : "0");
  if (w.tick) zeile("ringzeit_tick", std::to_string(gekappt(*w.tick)));
  return aus;
}

std::map<std::string, std::string> lesen(const std::filesystem::path& pfad) {
  std::map<std::string, std::string> paare;
  try {
    std::error_code ec;
    if (!fs::is_regular_file(pfad, ec)) return paare;
    std::ifstream in(pfad, std::ios::binary);
    if (!in) return paare;
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) return paare;
    // The order mark stays part of the first key.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) return paare;
    auto zeile_nehmen = [&paare](const QString& zeile) {
      const qsizetype gleich = zeile.indexOf(u'=');
      if (gleich < 0) return;
      paare[zeile.left(gleich).toStdString()] = zeile.mid(gleich + 1).toStdString();
    };
    // Every line boundary counts: LF, CR LF, CR and the other separators.
    auto ist_grenze = [](char16_t c) {
      return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x1C || c == 0x1D || c == 0x1E ||
             c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    qsizetype anfang = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text.at(i).unicode();
      if (!ist_grenze(c)) continue;
      zeile_nehmen(text.mid(anfang, i - anfang));
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      anfang = i + 1;
    }
    if (anfang < text.size()) zeile_nehmen(text.mid(anfang));
  } catch (...) {
    paare.clear();
  }
  return paare;
}

}  // namespace quorvel::ui_qml::update_uebergabe
