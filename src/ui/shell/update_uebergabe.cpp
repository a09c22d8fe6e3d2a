#include "ui/shell/update_uebergabe.h"

#include <QColor>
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
#include <cmath>
#include <vector>

#include "core/atomic_file.h"
#include "core/file_ops.h"

namespace quorvel::ui_qml::update_uebergabe {
namespace {

namespace fs = std::filesystem;

constexpr const char* GRUND_VORGABE = "#07080d";

// Equal for every process of the machine, so the display's light continues
// from the program's clock value without a jump.
std::int64_t tick() {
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
std::string einzeilig(const QString& text) {
  std::string s = text.toStdString();
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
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
    QQuickWindow* fenster = overlay_->window();
    if (!fenster || !fenster->isVisible()) return false;
    if (!overlay_->property("uebergabeRest").isValid()) return false;
    const QVariant uebergabe = overlay_->property("uebergabe");
    if (uebergabe.metaType() != QMetaType::fromType<bool>() || !uebergabe.toBool()) return false;
    fenster_ = fenster;
    frist_.setSingleShot(true);
    connect(&frist_, &QTimer::timeout, this, [this] { ende(std::nullopt); });
    connect(fenster, &QObject::destroyed, this, [this] { ende(std::nullopt); });
    // The picture shows what the next frame drew; the render loop may say
    // so from its own thread.
    connect(fenster, &QQuickWindow::frameSwapped, this, [this] { bereit(); }, Qt::QueuedConnection);
    frist_.start(o_.frist_ms);
    fenster->update();
    return true;
  }

  // The only way out; the job goes once control is back in the event loop.
  void ende(const std::optional<fs::path>& pfad) {
    if (erledigt_) return;
    erledigt_ = true;
    frist_.stop();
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
  void bereit() {
    if (erledigt_) return;
    std::optional<fs::path> pfad;
    try {
      if (fenster_ && fenster_->isVisible() && overlay_) pfad = schreiben_jetzt(*fenster_, *overlay_);
    } catch (...) {
      pfad.reset();
    }
    ende(pfad);
  }

  std::optional<fs::path> schreiben_jetzt(QQuickWindow& fenster, QQuickItem& overlay) {
    const QVariantMap daten = daten_lesen(overlay);
    const QVariant kreis = overlay.property("kreisZeit");
    const double ringzeit = kreis.isValid() ? zahl_von(kreis) : zahl_von(daten.value("ringZeit"));
    const std::int64_t jetzt = tick();
    double dpr = fenster.effectiveDevicePixelRatio();
    if (dpr == 0) dpr = 1.0;
    QImage bild = fenster.grabWindow();
    if (bild.isNull()) return std::nullopt;
    bild = bild.convertToFormat(QImage::Format_RGB32);

    if (file_ops::create_directories(ordner_)) return std::nullopt;
    const fs::path bmp = fs::absolute(ordner_ / BILD_NAME);
    if (ersetzen(bmp, bmp32(bild))) return std::nullopt;

    const QPointF ecke = overlay.mapToScene(QPointF(0, 0));
    const QPoint lage = fenster.mapToGlobal(QPoint(0, 0));
    const QColor grund(daten.value("grund").toString());
    auto z = [&](const char* key) { return zahl_von(daten.value(key)); };
    std::string text;
    auto zeile = [&](std::string_view key, const std::string& wert) {
      text.append(key).append("=").append(wert).append("\n");
    };
    zeile("bild", bmp.string());
    zeile("fenster", fmt::format("{},{},{},{}", ganz(lage.x() * dpr), ganz(lage.y() * dpr), bild.width(), bild.height()));
    zeile("ring", _zahl(z("ringMitteX")) + "," + _zahl(z("ringMitteY")) + "," + _zahl(z("ringRadius")));
    zeile("ringzeit", _zahl(ringzeit));
    zeile("satz", fmt::format("{},{},{},{}", ganz((ecke.x() + z("satzX")) * dpr), ganz((ecke.y() + z("satzY")) * dpr),
                              ganz(z("satzB") * dpr), ganz(z("satzH") * dpr)));
    zeile("satz_text", einzeilig(daten.value("satzText").toString()));
    zeile("satz_neustart", einzeilig(daten.value("satzNeustart").toString()));
    zeile("satz_px", _zahl(z("satzPx") * dpr));
    zeile("satz_farbe", einzeilig(daten.value("satzFarbe").toString()));
    zeile("grund", grund.isValid() ? grund.name().toStdString() : GRUND_VORGABE);
    zeile("dpi", std::to_string(ganz(96 * dpr)));
    if (z("ringDaza") != 0) zeile("ring_daza", _zahl(z("ringDaza")));
    const Zusatz& zu = o_.zusatz;
    if (zu.kreuz && (*zu.kreuz)[2] > 0 && (*zu.kreuz)[3] > 0) {
      const auto& k = *zu.kreuz;
      zeile("kreuz", fmt::format("{},{},{},{}", k[0], k[1], k[2], k[3]));
    }
    if (zu.ecken) zeile("ecken", *zu.ecken ? "1" : "0");
    if (zu.app && *zu.app != 0) zeile("app", std::to_string(*zu.app));
    if (zu.schluss) zeile("schluss", *zu.schluss ? "1" : "0");
    zeile("ringzeit_tick", std::to_string(jetzt));

    const fs::path txt = fs::absolute(ordner_ / DATEN_NAME);
    if (ersetzen(txt, text)) return std::nullopt;
    return txt;
  }

  QPointer<QQuickItem> overlay_;
  const fs::path ordner_;
  Optionen o_;
  bool erledigt_ = false;
  QTimer frist_{this};
  QPointer<QQuickWindow> fenster_;
};

void le16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}

void le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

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

}  // namespace quorvel::ui_qml::update_uebergabe
